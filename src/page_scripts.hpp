// The scripts the native side runs in pages: each text kept here, once.
#pragma once

#include <string>
#include <string_view>

#include "shell/json.hpp"

namespace velmorant {

// 204 bytes.
inline constexpr std::string_view activation_script =
    "document.documentElement.classList.add('is-windows-app', 'is-mac-app'); "
    "window.dispatchEvent(new Event('resize')); "
    "if (typeof window.checkEcosystemAuth === 'function') { window.checkEcosystemAuth(true); }";

// 93 bytes.
inline constexpr std::string_view logout_script =
    "if (typeof window.receiveEcosystemLogout === 'function') { window.receiveEcosystemLogout(); }";

// 25 bytes.
inline constexpr std::string_view reload_script = "window.location.reload();";

// Calls the launcher's `setActiveTabUi` with the name, when it is defined.
std::string tab_highlight_script(std::string_view portal);
// Posts {type: "VELMORANT_AUTO_PASTE_ORDER", text} to the delivery page itself.
std::string auto_paste_script(std::string_view text);
// Hands a product-edit URL to the admin page.
std::string product_edit_script(std::string_view target_url);
// Passes a sign-in to a portal page.
std::string auth_sync_script(std::string_view token, const shell::Json& user, std::string_view csrf);

}  // namespace velmorant
