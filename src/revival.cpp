/*
 * Chooses where a portal view goes back to. revival_url keeps the last document only when it
 * parses onto its portal's own site, and otherwise uses the portal's base URL, which
 * load_portal_base loads directly.
 */
#include "revival.hpp"

#include "portal_model.hpp"

namespace velmorant {
namespace {

std::string base_url_of(std::string_view label) {
    const PortalEntry* row = portal_of_view(label);
    // A label with no portal row gives an empty string, and load_portal_base then loads nothing.
    return row ? std::string(row->base_url().serialisation()) : std::string();
}

}  // namespace

bool is_own_document(std::string_view label, std::string_view url) {
    auto parsed = shell::url_parse(url);
    return parsed && is_own_target(label, *parsed);
}

std::string revival_url(std::string_view label, const std::string& last_document) {
    if (is_own_document(label, last_document)) return last_document;
    return base_url_of(label);
}

shell::RevivalHandler revival_handler_for(std::string_view label) {
    // The label is copied into the handler, so the handler does not depend on the caller's string.
    return [label = std::string(label)](const std::string& last_document) { return revival_url(label, last_document); };
}

void load_portal_base(const shell::WebPane& pane) {
    if (std::string base = base_url_of(pane.label); !base.empty()) {
        shell::ignore_error(shell::pane_load_url(pane, std::move(base)));
    }
}

}  // namespace velmorant
