// Web views: the window's own view and the panes over it, their scripts, and
// the operations on a pane.
#include <cmath>

#include "gtk_driver.hpp"

namespace shell::gtk {
namespace {

void add_user_script(WebKitUserContentManager* content, const std::string& source,
                     bool top_frame_only) {
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(),
        top_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

void web_view_destroy(GtkWidget*, gpointer user_data) {
    auto* view = static_cast<ViewRecord*>(user_data);
    view->driver->forget_view(*view);
}

int logical_pixels(double value) {
    if (!std::isfinite(value)) return 0;
    return int(std::lround(value));
}

int logical_extent(double value) { return std::max(0, logical_pixels(value)); }

struct PrintJob {
    WebKitWebView* view;
};

void print_operation_finished(WebKitPrintOperation* operation, gpointer) {
    g_object_unref(operation);
}

// The engine's own print dialog for the view's document. Started from an idle
// callback because the dialog runs a nested loop until it is answered.
gboolean print_idle(gpointer data) {
    auto* job = static_cast<PrintJob*>(data);
    // A view whose record is gone was destroyed (or its driver was).
    if (!g_object_get_data(G_OBJECT(job->view), view_record_key)) {
        g_object_unref(job->view);
        delete job;
        return G_SOURCE_REMOVE;
    }
    WebKitPrintOperation* operation = webkit_print_operation_new(job->view);
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(job->view));
    GtkWindow* parent = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
    // The operation lives until the engine has printed ("finished"), or until
    // the dialog was dismissed.
    g_object_ref(operation);
    const gulong finished = g_signal_connect(operation, "finished",
                                             G_CALLBACK(print_operation_finished), nullptr);
    const auto response = webkit_print_operation_run_dialog(operation, parent);
    if (response == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL &&
        g_signal_handler_is_connected(operation, finished)) {
        g_signal_handler_disconnect(operation, finished);
        g_object_unref(operation);
    }
    g_object_unref(operation);
    g_object_unref(job->view);
    delete job;
    return G_SOURCE_REMOVE;
}

// Every view composites only what changed in a frame rather than the whole
// view: a page with an endless animation (the launcher bar's pulse) otherwise
// costs a software-rendering display several cores for as long as it shows.
//
// A view with a navigation handler has the engine's Navigation API, whose
// navigate event tells the shell's page script of every navigation its top
// document starts, before the engine decides it (see navigation.js).
WebKitSettings* make_view_settings(bool accelerated_compositing, bool navigation_api) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, accelerated_compositing
                                                                   ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                   : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Ignored by the engine since 2.50, which is why every view also carries
    // the rule of hyperlink_auditing.cpp; said all the same for engines that
    // still read it.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    webkit_settings_set_enable_hyperlink_auditing(settings, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        const std::string_view identifier = webkit_feature_get_identifier(feature);
        if (identifier == "UseDamagingInformationForCompositing" ||
            (navigation_api && identifier == "NavigationAPI")) {
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
        }
    }
    webkit_feature_list_unref(features);
    return settings;
}

}  // namespace

Result<ViewRecord*> GtkDriver::make_view(WindowRecord& window, std::string label, bool pane,
                                         const std::string& url, const std::string& init_script,
                                         bool init_top_frame_only, bool navigation_handler) {
    if (find_view(label)) return fail("a web view with this label already exists: " + label);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string page_key = detail::core_new_page_key();
    // The shell's scripts come first, then the view's own.
    for (const std::string& script : detail::core_page_scripts(*core_, page_key, navigation_handler)) {
        add_user_script(content, script, true);
    }
    if (!init_script.empty()) add_user_script(content, init_script, init_top_frame_only);
    if (ping_filter_) webkit_user_content_manager_add_filter(content, ping_filter_);

    WebKitSettings* settings = make_view_settings(accelerated_compositing_, navigation_handler);
    // Web processes: a window's own view never shares one, and neither does a
    // pane that starts on the local origin, since both hold the bridge rights
    // of that origin. Remote panes share one process among themselves.
    WebKitWebView* related = nullptr;
    const bool remote = pane && !detail::core_is_local_url(url);
    if (remote) related = remote_process_anchor_;
    GtkWidget* widget =
        related ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                          "user-content-manager", content, "settings", settings, nullptr))
                : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                          "user-content-manager", content, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    // The widget carries the view's label, for GTK's inspector and for tests.
    gtk_widget_set_name(widget, label.c_str());
    if (remote && !remote_process_anchor_) remote_process_anchor_ = WEBKIT_WEB_VIEW(widget);

    auto record = std::make_unique<ViewRecord>();
    record->driver = this;
    record->label = std::move(label);
    record->window = window.label;
    record->view = WEBKIT_WEB_VIEW(widget);
    record->content = content;
    record->navigation_handler = navigation_handler;
    record->pane = pane;
    record->local_only = !navigation_handler && detail::core_is_local_url(url);
    record->page_key = std::move(page_key);
    record->start_url = url;
    ViewRecord* view = record.get();
    views_.emplace(view->label, std::move(record));

    g_object_set_data(G_OBJECT(widget), view_record_key, view);
    g_signal_connect(widget, "destroy", G_CALLBACK(web_view_destroy), view);
    connect_first_frame(*view);
    connect_bridge(*view);
    connect_navigation(*view);
    connect_window_drag(*view);
    connect_key_passes(*view);
    connect_revival(*view);
    return view;
}

void GtkDriver::forget_view(ViewRecord& view) {
    stop_view_sources(view);
    g_signal_handlers_disconnect_by_data(view.view, &view);
    g_object_set_data(G_OBJECT(view.view), view_record_key, nullptr);
    g_signal_handlers_disconnect_by_data(view.content, &view);
    if (remote_process_anchor_ == view.view) remote_process_anchor_ = nullptr;
    views_.erase(view.label);
}

// ---- panes --------------------------------------------------------------------

Status GtkDriver::add_pane(const detail::PaneSetup& setup, LogicalPoint position,
                          LogicalSize size) {
    WindowRecord* window = find_window(setup.window);
    if (!window) return std::unexpected(window_not_found());
    auto view = make_view(*window, setup.label, true, setup.url, setup.init_script,
                          setup.init_script_top_frame_only, setup.has_navigation_handler);
    if (!view) return std::unexpected(view.error());
    GtkWidget* widget = GTK_WIDGET((*view)->view);
    gtk_fixed_put(GTK_FIXED(window->fixed), widget, logical_pixels(position.x),
                  logical_pixels(position.y));
    gtk_widget_set_size_request(widget, logical_extent(size.width), logical_extent(size.height));
    gtk_widget_show(widget);
    webkit_web_view_load_uri((*view)->view, setup.url.c_str());
    return {};
}

Status GtkDriver::pane_show(std::string_view pane) {
    ViewRecord* view = find_view(pane);
    if (!view) return std::unexpected(view_not_found());
    gtk_widget_show(GTK_WIDGET(view->view));
    return {};
}

Status GtkDriver::pane_hide(std::string_view pane) {
    ViewRecord* view = find_view(pane);
    if (!view) return std::unexpected(view_not_found());
    gtk_widget_hide(GTK_WIDGET(view->view));
    return {};
}

Status GtkDriver::pane_focus(std::string_view pane) {
    ViewRecord* view = find_view(pane);
    if (!view) return std::unexpected(view_not_found());
    gtk_widget_grab_focus(GTK_WIDGET(view->view));
    return {};
}

Status GtkDriver::pane_set_size(std::string_view pane, LogicalSize size) {
    ViewRecord* view = find_view(pane);
    if (!view) return std::unexpected(view_not_found());
    if (!view->pane) return fail("the window's own web view fills its client area");
    gtk_widget_set_size_request(GTK_WIDGET(view->view), logical_extent(size.width),
                                logical_extent(size.height));
    return {};
}

Status GtkDriver::pane_set_position(std::string_view pane, LogicalPoint position) {
    ViewRecord* view = find_view(pane);
    if (!view) return std::unexpected(view_not_found());
    if (!view->pane) return fail("the window's own web view fills its client area");
    WindowRecord* window = find_window(view->window);
    if (!window) return std::unexpected(window_not_found());
    gtk_fixed_move(GTK_FIXED(window->fixed), GTK_WIDGET(view->view), logical_pixels(position.x),
                   logical_pixels(position.y));
    return {};
}

Status GtkDriver::pane_run_script(std::string_view pane, std::string script) {
    ViewRecord* view = find_view(pane);
    if (!view) return std::unexpected(view_not_found());
    // Each evaluation is one message to the web process, so they run in the
    // order handed over; nothing waits for the result.
    webkit_web_view_evaluate_javascript(view->view, script.data(), gssize(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
    return {};
}

Status GtkDriver::pane_print(std::string_view pane) {
    ViewRecord* view = find_view(pane);
    if (!view) return std::unexpected(view_not_found());
    g_idle_add(print_idle, new PrintJob{WEBKIT_WEB_VIEW(g_object_ref(view->view))});
    return {};
}

}  // namespace shell::gtk
