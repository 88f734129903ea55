// What the native side knows about the three portals: the portal table, the
// base-URL settings, the naming rules and the active portal.
#pragma once

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.hpp"

namespace velmorant {

// The portals' base URLs, fixed when the program is built.
struct BaseUrlSetting {
    std::string_view name;   // "delivery_base_url", …
    std::string_view text;

    // The parsed URL; nothing when the text does not parse.
    const shell::Url* url() const;
    // The serialisation (ends in "/" for an origin without a path).
    std::string_view serialisation() const;
    // The host as the URL parser serialises it.
    std::string_view host() const;
};

const BaseUrlSetting& delivery_base_url();
const BaseUrlSetting& admin_base_url();
const BaseUrlSetting& pay_base_url();

struct PortalEntry {
    std::string_view key;          // "delivery", "admin", "pay"
    std::string_view view_label;   // "delivery_view", …
    const BaseUrlSetting& (*base_url)();
    std::string_view menu_id;
    std::string_view tray_id;
    std::string_view text;         // the menu and tray entry text
    std::string_view accelerator;
};

inline constexpr std::string_view delivery_entry_text = "\U0001F69A Order & Delivery Desk";   // 26 bytes
inline constexpr std::string_view admin_entry_text = "\U0001F451 Shop Admin & Analytics";     // 27 bytes
inline constexpr std::string_view pay_entry_text = "\U0001F4B3 Quick Pay Hub";                // 18 bytes

inline constexpr std::array<PortalEntry, 3> portal_table{{
    {"delivery", "delivery_view", delivery_base_url, "menu_delivery", "tray_delivery", delivery_entry_text, "Ctrl+1"},
    {"admin", "admin_view", admin_base_url, "menu_admin", "tray_admin", admin_entry_text, "Ctrl+2"},
    {"pay", "pay_view", pay_base_url, "menu_pay", "tray_pay", pay_entry_text, "Ctrl+3"},
}};

// "pay" → pay_view, "admin" → admin_view, every other name → delivery_view;
// exact and case-sensitive.
std::string_view portal_view_label(std::string_view name) noexcept;

// The row of the portal whose view has this label; nullptr for a label that
// is no portal view.
const PortalEntry* portal_of_view(std::string_view view_label) noexcept;

// Whether `target` lies on the own site of the portal whose view has this
// label: the base URL's scheme and host, byte for byte (an https portal's own
// site is https only; a plain http address there is another site). Port,
// user information and path play no part. false for a label that is no
// portal view. Allocates nothing once the base URLs are parsed.
bool is_own_target(std::string_view view_label, const shell::Url& target);

// The name of the active portal, behind the program's one lock.
class ActivePortal {
public:
    explicit ActivePortal(std::string name) : name_(std::move(name)) {}
    std::string read() const {
        std::lock_guard lock(mutex_);
        return name_;
    }
    void store(std::string_view name) {
        std::string copy(name);
        std::lock_guard lock(mutex_);
        name_.swap(copy);
    }

private:
    mutable std::mutex mutex_;
    std::string name_;
};

// A non-empty name unchanged; an empty one means the active portal, or
// "delivery" when none is registered.
std::string resolve_portal_name(const shell::DesktopApp& app, std::string_view name);

}  // namespace velmorant
