#include "layout.hpp"

#include <cmath>

#include "portal_model.hpp"
#include "shell/os.hpp"

namespace velmorant {

shell::LogicalSize portal_view_size(double width, double height, double scale) {
    double view_height = height / scale - top_band;
    // Not greater than the minimum, or not a number: the minimum.
    if (!(view_height > minimum_height)) view_height = minimum_height;
    return {width / scale, view_height};
}

namespace {

// On the main thread, so that no resize falls between reading the geometry
// and writing the sizes.
void layout_now(const shell::DesktopApp& app) {
    auto window = shell::app_find_window(app, "main");
    if (!window) return;
    const double scale = shell::win_display_scale(*window).value_or(1.0);
    auto client = shell::win_client_size(*window);
    if (!client) return;
    const auto size = portal_view_size(static_cast<double>(client->width), static_cast<double>(client->height), scale);
    for (const auto& row : portal_table) {
        auto pane = shell::app_find_pane(app, row.view_label);
        if (!pane) continue;
        shell::ignore_error(shell::pane_set_size(*pane, size));
        shell::ignore_error(shell::pane_set_position(*pane, {0, top_band}));
    }
}

}  // namespace

void layout_portal_views(const shell::DesktopApp& app) {
    // The whole layout is one task: at once on the main thread, posted from
    // any other. A loop that takes no more tasks has no views to lay out.
    shell::ignore_error(shell::app_post_to_main_thread(app, [app] { layout_now(app); }));
}

void handle_main_window_event(const shell::DesktopApp& app, const shell::WindowEvent& event) {
    // The event's own size or scale is not used: the layout reads both again.
    if (std::holds_alternative<shell::event::Resized>(event) ||
        std::holds_alternative<shell::event::ScaleFactorChanged>(event)) {
        layout_portal_views(app);
    }
}

void relayout_after_maximize(shell::DesktopApp app) {
    shell::sleep_ms(maximize_delay_ms);
    layout_portal_views(app);
}

void relayout_after_fullscreen(shell::DesktopApp app) {
    shell::sleep_ms(fullscreen_first_delay_ms);
    layout_portal_views(app);
    shell::sleep_ms(fullscreen_second_delay_ms);
    layout_portal_views(app);
}

}  // namespace velmorant
