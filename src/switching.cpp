#include "switching.hpp"

#include "layout.hpp"
#include "page_scripts.hpp"
#include "portal_model.hpp"
#include "revival.hpp"

namespace velmorant {
namespace {

void run_script_in(const shell::DesktopApp& app, std::string_view label, std::string script) {
    if (auto pane = shell::app_find_pane(app, label)) shell::ignore_error(shell::pane_run_script(*pane, std::move(script)));
}

}  // namespace

void switch_portal(const shell::DesktopApp& app, std::string_view portal) {
    const std::string_view target = portal_view_label(portal);
    if (auto active = shell::app_find_state<ActivePortal>(app)) active->store(portal);
    layout_portal_views(app);
    for (const auto& row : portal_table) {
        auto pane = shell::app_find_pane(app, row.view_label);
        if (!pane) continue;
        if (row.view_label != target) {
            shell::ignore_error(shell::pane_hide(*pane));
            continue;
        }
        shell::ignore_error(shell::pane_show(*pane));
        shell::ignore_error(shell::pane_focus(*pane));
        shell::ignore_error(shell::pane_run_script(*pane, std::string(activation_script)));
    }
    layout_portal_views(app);
    run_script_in(app, "main", tab_highlight_script(portal));
}

void reload_portal(const shell::DesktopApp& app, std::string_view portal) {
    const std::string name = resolve_portal_name(app, portal);
    auto pane = shell::app_find_pane(app, portal_view_label(name));
    if (!pane) return;
    // Without a document of its portal there is nothing the page script
    // could reload (it would reload the engine's error page, or nothing).
    // The view then loads again what it failed to show, when that was a page
    // of its portal (a deep page whose load failed in a network blip, say),
    // as a browser's reload does; else its portal's base URL. When the view
    // cannot say whether it holds a document, the script runs as always.
    const auto document = shell::pane_document_url(*pane);
    const bool holds_its_portal = !document || (*document && is_own_document(pane->label, **document));
    if (holds_its_portal) {
        shell::ignore_error(shell::pane_run_script(*pane, std::string(reload_script)));
        return;
    }
    const auto failed = shell::pane_failed_load_url(*pane);
    if (failed && *failed && is_own_document(pane->label, **failed)) {
        shell::ignore_error(shell::pane_load_url(*pane, std::move(**failed)));
        return;
    }
    load_portal_base(*pane);
}

void insert_order(const shell::DesktopApp& app, std::string_view text) {
    switch_portal(app, "delivery");
    run_script_in(app, "delivery_view", auto_paste_script(text));
}

void open_admin_product_edit(const shell::DesktopApp& app, std::string_view target_url) {
    switch_portal(app, "admin");
    run_script_in(app, "admin_view", product_edit_script(target_url));
}

void broadcast_ecosystem_auth(const shell::DesktopApp& app, std::string_view token, const shell::Json& user,
                              std::string_view csrf) {
    const std::string script = auth_sync_script(token, user, csrf);
    for (const auto& row : portal_table) run_script_in(app, row.view_label, script);
}

void broadcast_ecosystem_logout(const shell::DesktopApp& app) {
    for (const auto& row : portal_table) run_script_in(app, row.view_label, std::string(logout_script));
}

}  // namespace velmorant
