/*
 * Builds the JavaScript snippets that the native side runs in portal pages; the calls into page
 * functions are guarded, so a page lacking them does nothing. Every text argument goes through
 * json_quote_string, which gives a quoted literal that stays one JavaScript string whatever quotes
 * or backslashes it holds.
 */
#include "page_scripts.hpp"

namespace velmorant {

using shell::json_quote_string;

std::string tab_highlight_script(std::string_view portal) {
    return "if (window.setActiveTabUi) { window.setActiveTabUi(" + json_quote_string(portal) + "); }";
}

std::string auto_paste_script(std::string_view text) {
    return "window.postMessage({ type: 'VELMORANT_AUTO_PASTE_ORDER', text: " + json_quote_string(text) +
           " }, '*');";
}

// Without navigateToProductEdit, the part between the first '#' and any second '#' becomes the
// hash, so "a#b#c" gives "b"; a URL without '#' is used whole.
std::string product_edit_script(std::string_view target_url) {
    const std::string literal = json_quote_string(target_url);
    return "if (typeof window.navigateToProductEdit === 'function') { window.navigateToProductEdit(" + literal +
           "); } else { var raw = " + literal +
           "; var h = raw.indexOf('#') !== -1 ? raw.split('#')[1] : raw; window.location.hash = h; "
           "if (typeof window.handleHash === 'function') window.handleHash(); }";
}

std::string auth_sync_script(std::string_view token, const shell::Json& user, std::string_view csrf) {
    return "if (typeof window.receiveEcosystemSync === 'function') { window.receiveEcosystemSync(" +
           json_quote_string(token) + ", " + shell::json_value_text(user) + ", " + json_quote_string(csrf) +
           "); }";
}

}  // namespace velmorant
