#include "setup.hpp"

#include "layout.hpp"
#include "menus.hpp"
#include "navigation.hpp"
#include "portal_model.hpp"
#include "revival.hpp"
#include "fatal.hpp"
#include "velmorant/assets.hpp"

namespace velmorant {

shell::Status setup_workstation(shell::DesktopApp& app) {
    // 1. Window `main`.
    auto window = shell::app_find_window(app, "main");
    if (!window) return shell::fail("window not found");

    // 2–3. Scale and client size, with their fallbacks.
    const double scale = shell::win_display_scale(*window).value_or(1.0);
    double width = fallback_client_width;
    double height = fallback_client_height;
    if (auto client = shell::win_client_size(*window)) {
        width = static_cast<double>(client->width);
        height = static_cast<double>(client->height);
    }

    // 4. The base URLs; one that does not parse stops the program now.
    for (const auto& row : portal_table) {
        const BaseUrlSetting& setting = row.base_url();
        if (!setting.url()) {
            fatal_stop("invalid portal base URL setting " + std::string(setting.name) + ": \"" +
                       std::string(setting.text) + "\" is not a valid URL");
        }
    }

    // 5. One size for the three views.
    const shell::LogicalSize size = portal_view_size(width, height, scale);

    // 6. The views, in table order.
    for (const auto& row : portal_table) {
        shell::PaneSpec spec;
        spec.label = std::string(row.view_label);
        spec.url = shell::url_text(*row.base_url().url());
        spec.init_script = std::string(generated::portal_adapter_script());
        spec.init_script_top_frame_only = true;
        spec.on_navigation = navigation_handler_for(row.view_label, app);
        spec.auto_resize = true;
        spec.on_process_ended = revival_handler_for(row.view_label);
        auto added = shell::win_add_pane(*window, std::move(spec), {0, top_band}, size);
        if (!added) return std::unexpected(added.error());
    }

    // 7. Only the delivery portal shows.
    for (std::string_view label : {"admin_view", "pay_view"}) {
        if (auto pane = shell::app_find_pane(app, label)) shell::ignore_error(shell::pane_hide(*pane));
    }
    if (auto pane = shell::app_find_pane(app, "delivery_view")) shell::ignore_error(shell::pane_show(*pane));

    // 8. Window events.
    shell::win_subscribe_events(*window, [handle = app](const shell::WindowEvent& event) {
        handle_main_window_event(handle, event);
    });

    // 9. The menu bar.
    if (auto installed = install_menu_bar(app); !installed) return installed;

    // 10. The tray icon.
    if (auto tray = create_tray_icon(app); !tray) return tray;

    // 11. The menu-bar handler, only once the tray exists.
    shell::app_subscribe_menu_events(app, [handle = app](const std::string& id) { handle_window_menu(handle, id); });

    // 12. Local handles go out of scope here.
    return {};
}

}  // namespace velmorant
