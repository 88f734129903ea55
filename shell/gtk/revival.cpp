// Which document a view holds, and what happens when its web process ends.
//
// A view holds a document of its own from the commit of a load until a load
// fails (the engine then shows its own page, which commits too but is not
// the view's document) or its web process ends (the engine then shows
// nothing at all until the view loads again). What it failed to show (the
// failed load's URL, or the address that a page of the shell's stands for)
// is kept until a document commits again, so that a reload can try it
// again. An ended process is reported to the core, which loads the view
// again; see shell/core/revival.cpp.
#include <utility>

#include "gtk_driver.hpp"

namespace shell::gtk {
namespace {

bool error_page_follows(const GError* error) {
    // The engine shows no page for a load that was stopped, replaced or
    // taken over (see its own load-failed handler).
    return !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
           !g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) &&
           !g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

void web_view_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer user_data) {
    auto* view = static_cast<ViewRecord*>(user_data);
    if (event != WEBKIT_LOAD_COMMITTED) return;
    if (std::exchange(view->error_page_next, false)) {
        view->holds_document = false;
        return;
    }
    const char* uri = webkit_web_view_get_uri(web_view);
    view->holds_document = uri != nullptr;
    view->last_document = uri ? uri : "";
    view->failed_load.clear();
}

// Connected after the navigation filter's: a failure that it keeps quiet
// (returning TRUE: the document stays) never reaches this handler.
gboolean web_view_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                              gpointer user_data) {
    auto* view = static_cast<ViewRecord*>(user_data);
    if (error_page_follows(error)) {
        view->holds_document = false;
        view->error_page_next = true;
        view->failed_load = failing_uri ? failing_uri : "";
    }
    return FALSE;
}

// Same-document changes (fragment, history.pushState) come with no load.
void web_view_notify_uri(WebKitWebView* web_view, GParamSpec*, gpointer user_data) {
    auto* view = static_cast<ViewRecord*>(user_data);
    if (!view->holds_document || webkit_web_view_is_loading(web_view)) return;
    const char* uri = webkit_web_view_get_uri(web_view);
    if (uri) view->last_document = uri;
}

gboolean report_process_ended(gpointer user_data) {
    auto* view = static_cast<ViewRecord*>(user_data);
    view->revival = 0;
    // The core may load the view at once; it reads the label, not the record.
    const std::string label = view->label;
    const std::string last = view->last_document;
    detail::core_web_process_ended(view->driver->core(), label, last);
    return G_SOURCE_REMOVE;
}

// Every view the process served gets this signal. The report waits for the
// loop, so that the engine has finished with the process first.
void web_view_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer user_data) {
    auto* view = static_cast<ViewRecord*>(user_data);
    view->holds_document = false;
    view->error_page_next = false;
    view->failed_load.clear();
    if (view->revival == 0) view->revival = g_idle_add(report_process_ended, view);
}

}  // namespace

void connect_revival(ViewRecord& view) {
    g_signal_connect(view.view, "load-changed", G_CALLBACK(web_view_load_changed), &view);
    g_signal_connect(view.view, "load-failed", G_CALLBACK(web_view_load_failed), &view);
    g_signal_connect(view.view, "notify::uri", G_CALLBACK(web_view_notify_uri), &view);
    g_signal_connect(view.view, "web-process-terminated", G_CALLBACK(web_view_process_terminated), &view);
}

void stop_view_sources(ViewRecord& view) {
    if (view.revival) g_source_remove(view.revival);
    view.revival = 0;
    stop_first_frame(view);
}

Result<std::optional<std::string>> GtkDriver::pane_document_url(std::string_view pane) {
    ViewRecord* view = find_view(pane);
    if (!view) return std::unexpected(view_not_found());
    if (!view->holds_document) return std::optional<std::string>();
    return std::optional<std::string>(view->last_document);
}

Result<std::optional<std::string>> GtkDriver::pane_failed_load_url(std::string_view pane) {
    ViewRecord* view = find_view(pane);
    if (!view) return std::unexpected(view_not_found());
    if (view->holds_document || view->failed_load.empty()) return std::optional<std::string>();
    return std::optional<std::string>(view->failed_load);
}

Status GtkDriver::pane_load_url(std::string_view pane, std::string_view url) {
    ViewRecord* view = find_view(pane);
    if (!view) return std::unexpected(view_not_found());
    const std::string text(url);
    webkit_web_view_load_uri(view->view, text.c_str());
    return {};
}

Status GtkDriver::pane_show_error_page(std::string_view pane, std::string_view html,
                                       std::string_view address) {
    ViewRecord* view = find_view(pane);
    if (!view) return std::unexpected(view_not_found());
    const std::string page(html);
    const std::string base(address);
    // The page commits like a load of `address`; it is not the view's own.
    view->holds_document = false;
    view->error_page_next = true;
    view->failed_load = base;
    webkit_web_view_load_alternate_html(view->view, page.c_str(), base.c_str(), base.c_str());
    return {};
}

}  // namespace shell::gtk
