#include "start.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

namespace shell::detail {

Status core_build(AppCore& core, ApplicationContext context) {
    core.context = std::move(context);
    core.context->assets.setup();
    return core.driver->build(core);
}

Status core_ready(AppCore& core) {
    for (const auto& definition : core.context->config.windows) {
        if (!definition.create) continue;
        if (auto created = core.driver->create_window(definition); !created) {
            return fail("Failed to setup app: " + created.error().text);
        }
    }
    if (!core.setup_hook) return {};
    DesktopApp app = core.handle();
    // A hook that throws has failed like one that returns an error: the
    // half-built application must not run on.
    Status set_up;
    try {
        set_up = core.setup_hook(app);
    } catch (const std::exception& e) {
        set_up = fail(e.what());
    } catch (...) {
        set_up = fail("the setup hook threw an exception");
    }
    if (!set_up) return fail("Failed to setup app: error encountered during setup hook: " + set_up.error().text);
    return {};
}

void core_release_handlers(AppCore& core) {
    core.window_handlers.clear();
    core.panes.clear();
    core.menu_handlers.clear();
    core.dispatcher = nullptr;
    core.setup_hook = nullptr;
}

void fatal_stop(const std::string& message) {
    std::cerr << message << std::endl;
    std::fflush(nullptr);
    std::_Exit(101);
}

namespace {

// The client area in logical pixels, when it can be read.
std::optional<LogicalSize> client_logical(AppCore& core, std::string_view window) {
    auto size = core.driver->client_size(window);
    if (!size || size->width == 0 || size->height == 0) return std::nullopt;
    double scale = core.driver->display_scale(window).value_or(1.0);
    if (!(scale > 0)) scale = 1.0;
    return LogicalSize{size->width / scale, size->height / scale};
}

}  // namespace

void core_renew_proportions(AppCore& core, std::string_view pane) {
    auto found = core.panes.find(pane);
    if (found == core.panes.end()) return;
    auto& record = found->second;
    auto client = client_logical(core, record.window);
    if (!client) return;
    record.fx = record.position.x / client->width;
    record.fy = record.position.y / client->height;
    record.fw = record.size.width / client->width;
    record.fh = record.size.height / client->height;
}

void core_window_event(AppCore& core, std::string_view window, const WindowEvent& event) {
    // Handlers first, on a copy: a handler may subscribe another.
    if (auto found = core.window_handlers.find(window); found != core.window_handlers.end()) {
        auto handlers = found->second;
        for (auto& handler : handlers) handler(event);
    }
    if (!std::holds_alternative<event::Resized>(event)) return;
    auto client = client_logical(core, window);
    if (!client) return;
    for (auto& [label, record] : core.panes) {
        if (record.window != window || !record.auto_resize) continue;
        LogicalPoint position{record.fx * client->width, record.fy * client->height};
        LogicalSize size{record.fw * client->width, record.fh * client->height};
        if (core.driver->pane_set_size(label, size)) record.size = size;
        if (core.driver->pane_set_position(label, position)) record.position = position;
    }
}

bool core_navigation(AppCore& core, std::string_view pane, std::string_view target) {
    auto found = core.panes.find(pane);
    if (found == core.panes.end() || !found->second.on_navigation) return true;
    auto url = url_parse(target);
    // The engine may read a text that the URL parser refuses (exotic hosts,
    // say) and load it all the same: letting it go ahead unfiltered would be a
    // way around the handler, so it is cancelled.
    if (!url) return false;
    // A copy: the handler may change the views.
    auto handler = found->second.on_navigation;
    return handler(*url);
}

void core_menu_event(AppCore& core, const std::string& id) {
    auto handlers = core.menu_handlers;
    for (auto& handler : handlers) handler(id);
}

}  // namespace shell::detail
