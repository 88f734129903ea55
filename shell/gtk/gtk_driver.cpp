// The driver object: the loop, the main-thread task queue, lookups, and the
// desktop's URL opener.
#include "gtk_driver.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include <cstdio>
#include <exception>

#include "downloads.hpp"

namespace shell::detail {
std::unique_ptr<Driver> make_driver() { return std::make_unique<gtk::GtkDriver>(); }
}  // namespace shell::detail

namespace shell::gtk {
namespace {
// WebKitGTK's own switch for the renderer that hands composited frames to
// this process as DMA-BUF buffers, the one part of it that needs GL here.
constexpr const char* gl_renderer_variable = "WEBKIT_DISABLE_DMABUF_RENDERER";
}  // namespace

GtkDriver::GtkDriver() = default;

GtkDriver::~GtkDriver() {
    {
        std::lock_guard lock(tasks_mutex_);
        accepting_tasks_ = false;
        if (drain_source_ != 0) g_source_remove(drain_source_);
        drain_source_ = 0;
    }
    downloads_.reset();
    // The core is going too: widgets that outlive the driver report nothing.
    for (auto& [label, view] : views_) {
        stop_view_sources(*view);
        g_signal_handlers_disconnect_by_data(view->view, view.get());
        g_signal_handlers_disconnect_by_data(view->content, view.get());
        g_object_set_data(G_OBJECT(view->view), view_record_key, nullptr);
    }
    for (auto& [label, window] : windows_) {
        g_signal_handlers_disconnect_by_data(window->window, window.get());
        g_signal_handlers_disconnect_by_data(window->overlay, window.get());
        if (ViewRecord* own = find_view(window->own_view)) g_signal_handlers_disconnect_by_data(own->view, window.get());
        stop_window_sources(*window);
        gtk_widget_destroy(GTK_WIDGET(window->window));
    }
    for (auto& [id, tray] : trays_) {
        if (GtkMenu* menu = app_indicator_get_menu(APP_INDICATOR(tray))) {
            gtk_widget_destroy(GTK_WIDGET(menu));
        }
        g_object_unref(tray);
    }
    if (ping_filter_) webkit_user_content_filter_unref(ping_filter_);
    if (context_) g_object_unref(context_);
}

Status GtkDriver::build(detail::AppCore& core) {
    core_ = &core;
    // The desktop knows the application by its identifier: a Wayland
    // compositor takes a window's app id from the program's name, an X11
    // window manager its class (WM_CLASS) from the name and the class, and
    // through it both find the desktop entry that gives the application's
    // name and icon.
    const std::string& identifier = core.context->config.identifier;
    const bool application_id = g_application_id_is_valid(identifier.c_str());
    if (application_id) g_set_prgname(identifier.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
    // GTK has just made the class from the name, capitalised.
    if (application_id) gdk_set_program_class(identifier.c_str());
    const CompositingChoice compositing = choose_compositing(gdk_display_get_default());
    accelerated_compositing_ = compositing.accelerated;
    g_log("shell", G_LOG_LEVEL_DEBUG, "accelerated compositing %s: %s", compositing.accelerated ? "on" : "off",
          compositing.reason.c_str());
    // Without accelerated compositing the views paint into shared memory and
    // the engine needs no GL frame renderer in this process. Told so before
    // its first web context, it does not start the display's GL driver while
    // making it, which on a software display takes 150-250 ms of start-up.
    if (!compositing.accelerated && !g_getenv(gl_renderer_variable)) {
        g_setenv(gl_renderer_variable, "1", FALSE);
        g_log("shell", G_LOG_LEVEL_DEBUG, "the engine's GL frame renderer is off (%s=1)", gl_renderer_variable);
    }
    auto context = make_web_context(core);
    if (!context) return std::unexpected(context.error());
    context_ = *context;
    if (auto filter = make_ping_filter(core)) {
        ping_filter_ = *filter;
    } else {
        g_log("shell", G_LOG_LEVEL_WARNING, "links' pings are not blocked: %s", filter.error().text.c_str());
    }
    downloads_ = std::make_unique<Downloads>(*this, context_);
    open_clipboard_reader();
    return {};
}

int GtkDriver::run_loop() {
    if (!quit_requested_) gtk_main();
    std::lock_guard lock(tasks_mutex_);
    accepting_tasks_ = false;
    return quit_code_;
}

void GtkDriver::quit(int code) {
    // The first request decides the code; the loop ends at it.
    if (quit_requested_) return;
    quit_requested_ = true;
    quit_code_ = code;
    if (gtk_main_level() > 0) gtk_main_quit();
}

// ---- main-thread tasks --------------------------------------------------------

bool GtkDriver::post(std::function<void()> task) {
    std::lock_guard lock(tasks_mutex_);
    if (!accepting_tasks_) return false;
    tasks_.push_back(std::move(task));
    // One idle source drains everything queued until it runs; g_idle_add is
    // safe from any thread and wakes the default main context.
    if (drain_source_ == 0) {
        drain_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, drain_tasks_idle, this, nullptr);
    }
    return true;
}

gboolean GtkDriver::drain_tasks_idle(gpointer self) {
    static_cast<GtkDriver*>(self)->drain_tasks();
    return G_SOURCE_REMOVE;
}

void GtkDriver::drain_tasks() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(tasks_mutex_);
        batch.swap(tasks_);
        drain_source_ = 0;
    }
    for (auto& task : batch) {
        // A task that throws must not unwind through GLib's C frames.
        try {
            task();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "shell: a main-thread task failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "shell: a main-thread task failed\n");
        }
    }
}

// ---- lookups ------------------------------------------------------------------

WindowRecord* GtkDriver::find_window(std::string_view label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

ViewRecord* GtkDriver::find_view(std::string_view label) {
    auto it = views_.find(label);
    return it == views_.end() ? nullptr : it->second.get();
}

WindowRecord* GtkDriver::active_window() {
    for (auto& [label, window] : windows_) {
        if (gtk_window_is_active(window->window)) return window.get();
    }
    if (auto* last = find_window(last_active_window_)) return last;
    return windows_.empty() ? nullptr : windows_.begin()->second.get();
}

bool GtkDriver::has_window(std::string_view window) { return find_window(window) != nullptr; }
bool GtkDriver::has_pane(std::string_view pane) { return find_view(pane) != nullptr; }

// ---- the desktop's URL opener -------------------------------------------------

Status GtkDriver::open_url(std::string_view url) {
    // GIO finds the default handler of the URL's scheme and spawns it with the
    // URL as one argument: no command interpreter, and nothing waits for it.
    const std::string text(url);
    GdkDisplay* display = gdk_display_get_default();
    GAppLaunchContext* launch =
        display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr;
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(text.c_str(), launch, &error);
    if (launch) g_object_unref(launch);
    if (!launched) {
        std::string reason = error ? error->message : "no application handles it";
        g_clear_error(&error);
        return fail("cannot open " + text + ": " + reason);
    }
    return {};
}

}  // namespace shell::gtk
