/*
 * Parses the three build-time base URLs and answers questions about portals from them. Each
 * BaseUrlSetting singleton is tied to its parsed copy through parsed(), which picks by the
 * setting's address, so callers must use the references returned by the three accessors. Parsing
 * happens once, on first use, and later calls read the same unchanging objects. The rest maps
 * names and view labels to portal_table rows and decides whether a navigation stays on a portal's
 * own site.
 */
#include "portal_model.hpp"

#include "shell/url.hpp"

#ifndef VELMORANT_DELIVERY_BASE_URL
#error "VELMORANT_DELIVERY_BASE_URL must be defined by the build"
#endif

namespace velmorant {
namespace {

// Parsed once, on first use; the text never changes while the program runs.
struct ParsedSetting {
    std::optional<shell::Url> url;
    explicit ParsedSetting(std::string_view text) {
        if (auto parsed = shell::url_parse(text)) url = std::move(*parsed);
    }
};

// Function-local statics are initialised once, even under concurrent first calls. A setting that
// is none of the three singletons, such as a copy, gets the delivery entry.
const ParsedSetting& parsed(const BaseUrlSetting& setting) {
    static const ParsedSetting delivery(VELMORANT_DELIVERY_BASE_URL);
    static const ParsedSetting admin(VELMORANT_ADMIN_BASE_URL);
    static const ParsedSetting pay(VELMORANT_PAY_BASE_URL);
    if (&setting == &pay_base_url()) return pay;
    if (&setting == &admin_base_url()) return admin;
    return delivery;
}

}  // namespace

// The pointer refers into a static, so it stays valid for the rest of the program.
const shell::Url* BaseUrlSetting::url() const {
    const auto& entry = parsed(*this);
    return entry.url ? &*entry.url : nullptr;
}

std::string_view BaseUrlSetting::serialisation() const {
    const shell::Url* parsed_url = url();
    return parsed_url ? std::string_view(shell::url_text(*parsed_url)) : std::string_view();
}

std::string_view BaseUrlSetting::host() const {
    const shell::Url* parsed_url = url();
    // An unparsed setting and a URL without a host both give an empty view.
    if (!parsed_url) return {};
    return shell::url_host(*parsed_url).value_or(std::string_view());
}

const BaseUrlSetting& delivery_base_url() {
    static const BaseUrlSetting setting{"delivery_base_url", VELMORANT_DELIVERY_BASE_URL};
    return setting;
}

const BaseUrlSetting& admin_base_url() {
    static const BaseUrlSetting setting{"admin_base_url", VELMORANT_ADMIN_BASE_URL};
    return setting;
}

const BaseUrlSetting& pay_base_url() {
    static const BaseUrlSetting setting{"pay_base_url", VELMORANT_PAY_BASE_URL};
    return setting;
}

std::string_view portal_view_label(std::string_view name) noexcept {
    if (name == "pay") return "pay_view";
    if (name == "admin") return "admin_view";
    return "delivery_view";
}

const PortalEntry* portal_of_view(std::string_view view_label) noexcept {
    for (const auto& row : portal_table) {
        if (row.view_label == view_label) return &row;
    }
    return nullptr;
}

bool is_own_target(std::string_view view_label, const shell::Url& target) {
    const PortalEntry* row = portal_of_view(view_label);
    const shell::Url* base = row ? row->base_url().url() : nullptr;
    // A label outside portal_table, or an unparsed base URL, makes no target the view's own.
    if (!base) return false;
    const std::optional<std::string_view> host = shell::url_host(target);
    return host && *host == shell::url_host(*base) && shell::url_scheme(target) == shell::url_scheme(*base);
}

std::string resolve_portal_name(const shell::DesktopApp& app, std::string_view name) {
    // The active name is copied under its lock, so a later store does not change the returned
    // string.
    if (!name.empty()) return std::string(name);
    if (auto active = shell::app_find_state<ActivePortal>(app)) return active->read();
    return "delivery";
}

}  // namespace velmorant
