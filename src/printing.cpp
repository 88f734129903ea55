#include "printing.hpp"

#include "portal_model.hpp"

namespace velmorant {

void print_portal(const shell::DesktopApp& app, std::string_view portal) {
    const std::string name = resolve_portal_name(app, portal);
    // The label travels in the task: a later switch does not change it.
    std::string label(portal_view_label(name));
    shell::ignore_error(shell::app_post_to_main_thread(
        app, [copy = app, label = std::move(label)] { print_portal_task(copy, label); }));
}

void print_portal_task(const shell::DesktopApp& app, std::string_view label) {
    if (auto pane = shell::app_find_pane(app, label)) shell::ignore_error(shell::pane_print(*pane));
}

}  // namespace velmorant
