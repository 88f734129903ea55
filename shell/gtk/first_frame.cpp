// A view is not drawn by the engine until its page has something to show.
//
// The engine's first draw of a view waits for the web process to send the
// view's first frame, for up to half a second, with this process's loop
// stopped. A page that is still loading cannot send one, and a page on the
// shell's local origin cannot even load: its files are served by this very
// loop. So that wait is simply lost, once per view at start (and again after
// a web process ended), and nothing else in the window is drawn meanwhile.
// Until the view's first load has finished (or has been committed for a
// moment, or the view has waited long without either), its draws are
// skipped and whatever lies beneath it shows; then it is drawn in full.
#include <utility>

#include "gtk_driver.hpp"

namespace shell::gtk {
namespace {

// How long a view goes undrawn at most: after its load committed, and from
// its creation (or its process's end) when no load commits at all.
constexpr guint after_commit_ms = 300;
constexpr guint without_commit_ms = 3000;

void open_gate(ViewRecord& view) {
    stop_first_frame(view);
    if (!std::exchange(view.frame_gate_closed, false)) return;
    gtk_widget_queue_draw(GTK_WIDGET(view.view));
}

gboolean gate_timer_ended(gpointer user_data) {
    auto* view = static_cast<ViewRecord*>(user_data);
    view->frame_gate_timer = 0;
    open_gate(*view);
    return G_SOURCE_REMOVE;
}

void close_gate(ViewRecord& view, guint at_most_ms) {
    view.frame_gate_closed = true;
    stop_first_frame(view);
    view.frame_gate_timer = g_timeout_add(at_most_ms, gate_timer_ended, &view);
}

gboolean web_view_draw(GtkWidget*, cairo_t*, gpointer user_data) {
    return static_cast<ViewRecord*>(user_data)->frame_gate_closed ? GDK_EVENT_STOP : GDK_EVENT_PROPAGATE;
}

void web_view_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer user_data) {
    auto* view = static_cast<ViewRecord*>(user_data);
    if (!view->frame_gate_closed) return;
    if (event == WEBKIT_LOAD_FINISHED) {
        open_gate(*view);
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        close_gate(*view, after_commit_ms);
    }
}

void web_view_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer user_data) {
    close_gate(*static_cast<ViewRecord*>(user_data), without_commit_ms);
}

}  // namespace

void connect_first_frame(ViewRecord& view) {
    close_gate(view, without_commit_ms);
    g_signal_connect(view.view, "draw", G_CALLBACK(web_view_draw), &view);
    g_signal_connect(view.view, "load-changed", G_CALLBACK(web_view_load_changed), &view);
    g_signal_connect(view.view, "web-process-terminated", G_CALLBACK(web_view_process_terminated), &view);
}

// Ends the view's pending time limit (the gate stays as it is).
void stop_first_frame(ViewRecord& view) {
    if (view.frame_gate_timer) g_source_remove(view.frame_gate_timer);
    view.frame_gate_timer = 0;
}

}  // namespace shell::gtk
