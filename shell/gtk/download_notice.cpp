// Download notices: one small card per download, stacked at the bottom right
// of its window's client area, over the panes and never over the band above
// them. Plain widgets of the window (an overlay child), so they show the
// same under every display server; nothing in them can take the keyboard
// focus, so the page keeps it while notices come and go. Each state a notice
// shows is also written to the debug log ("shell" domain).
#include <string>

#include "downloads.hpp"

namespace shell::gtk {
namespace {

constexpr const char* notices_key = "shell-download-notices";   // on the overlay: its box of notices
constexpr const char* notice_key = "shell-download-notice";     // on a notice: its state
constexpr const char* notice_class = "shell-download-notice";

constexpr int notice_width = 340;
constexpr int notice_margin = 16;
constexpr int notice_spacing = 8;
// More notices than this push out the oldest of those no longer running.
constexpr guint notices_kept = 4;
// How long a notice stays once its download ended (while the pointer is over
// it, it stays).
constexpr guint saved_lifetime_ms = 8000;
constexpr guint failed_lifetime_ms = 15000;
constexpr guint cancelled_lifetime_ms = 4000;

constexpr std::string_view downloading_text = "Downloading\u2026";
constexpr std::string_view saved_text = "Saved in ";
constexpr std::string_view not_saved_text = "Not saved: ";
constexpr std::string_view cannot_open_text = "Cannot open: ";
constexpr const char* open_label = "Open";
constexpr const char* show_folder_label = "Show in Folder";
constexpr const char* cancel_label = "Cancel";
constexpr const char* close_label = "\u00D7";

constexpr const char* notice_style =
    ".shell-download-notice { background-color: #2b2f33; color: #f4f5f6; border-radius: 8px;"
    "  border: 1px solid #4a5056; padding: 10px 12px; }"
    ".shell-download-notice.failed { border-left: 4px solid #e0524b; }"
    ".shell-download-notice.saved { border-left: 4px solid #3fb37f; }"
    ".shell-download-notice label { color: #f4f5f6; }"
    ".shell-download-notice .status { color: #c4c9ce; }"
    ".shell-download-notice button { background: #3d434a; color: #f4f5f6; border: none; box-shadow: none;"
    "  text-shadow: none; -gtk-icon-shadow: none; padding: 2px 10px; min-height: 22px; border-radius: 4px; }"
    ".shell-download-notice button:hover { background: #4d545c; }"
    ".shell-download-notice button.close { background: transparent; padding: 0 6px; }"
    ".shell-download-notice progressbar trough { min-height: 4px; background: #4a5056; border: none; }"
    ".shell-download-notice progressbar progress { min-height: 4px; background: #5aa9e6; border: none; }";

struct Notice {
    GtkWidget* root = nullptr;   // an event box: the pointer over it keeps the notice
    GtkWidget* card = nullptr;
    GtkWidget* title = nullptr;
    GtkWidget* status = nullptr;
    GtkWidget* progress = nullptr;
    GtkWidget* cancel = nullptr;
    GtkWidget* open = nullptr;
    GtkWidget* show_folder = nullptr;
    std::string name;
    std::string path;
    NoticeActions actions;
    guint lifetime_ms = 0;   // 0 while the download runs
    guint expiry = 0;
    bool hovered = false;
};

Notice* notice_of(GtkWidget* widget) {
    return widget ? static_cast<Notice*>(g_object_get_data(G_OBJECT(widget), notice_key)) : nullptr;
}

void log_state(const Notice& notice, std::string_view state) {
    g_log("shell", G_LOG_LEVEL_DEBUG, "download notice \"%s\": %.*s", notice.name.c_str(), int(state.size()),
          state.data());
}

void set_status(Notice& notice, const std::string& text) {
    gtk_label_set_text(GTK_LABEL(notice.status), text.c_str());
    log_state(notice, text);
}

void install_style(GtkWidget* widget) {
    GdkScreen* screen = gtk_widget_get_screen(widget);
    if (!screen || g_object_get_data(G_OBJECT(screen), notice_class)) return;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, notice_style, -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_set_data_full(G_OBJECT(screen), notice_class, provider, g_object_unref);
}

// A button that acts on a press without taking the keyboard focus.
GtkWidget* notice_button(const char* label, GCallback clicked, Notice* notice) {
    GtkWidget* button = gtk_button_new_with_label(label);
    gtk_widget_set_can_focus(button, FALSE);
    gtk_widget_set_focus_on_click(button, FALSE);
    g_signal_connect(button, "clicked", clicked, notice);
    return button;
}

gboolean notice_expired(gpointer data) {
    auto* notice = static_cast<Notice*>(data);
    notice->expiry = 0;
    gtk_widget_destroy(notice->root);
    return G_SOURCE_REMOVE;
}

void schedule_expiry(Notice& notice) {
    if (notice.expiry) g_source_remove(notice.expiry);
    notice.expiry = 0;
    if (notice.lifetime_ms && !notice.hovered) notice.expiry = g_timeout_add(notice.lifetime_ms, notice_expired, &notice);
}

// The pointer coming onto the notice holds it; leaving it lets it go.
// Onto or off one of its own buttons, the pointer stays over the notice.
gboolean notice_crossing(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    auto* notice = static_cast<Notice*>(data);
    if (event->detail == GDK_NOTIFY_INFERIOR) return GDK_EVENT_PROPAGATE;
    notice->hovered = event->type == GDK_ENTER_NOTIFY;
    schedule_expiry(*notice);
    return GDK_EVENT_PROPAGATE;
}

void close_clicked(GtkButton*, gpointer data) { gtk_widget_destroy(static_cast<Notice*>(data)->root); }

void cancel_clicked(GtkButton*, gpointer data) {
    auto* notice = static_cast<Notice*>(data);
    // A copy: cancelling reports the end, which may change the actions.
    if (auto cancel = notice->actions.cancel) cancel();
}

void open_path(Notice& notice, const std::string& path) {
    if (!notice.actions.open) return;
    auto opened = notice.actions.open(path);
    if (!opened) set_status(notice, std::string(cannot_open_text) + opened.error().text);
}

void open_clicked(GtkButton*, gpointer data) {
    auto* notice = static_cast<Notice*>(data);
    open_path(*notice, notice->path);
}

void show_folder_clicked(GtkButton*, gpointer data) {
    auto* notice = static_cast<Notice*>(data);
    gchar* folder = g_path_get_dirname(notice->path.c_str());
    open_path(*notice, folder);
    g_free(folder);
}

void notice_destroyed(GtkWidget*, gpointer data) {
    auto* notice = static_cast<Notice*>(data);
    if (notice->expiry) g_source_remove(notice->expiry);
    notice->expiry = 0;
    log_state(*notice, "gone");
    g_object_set_data(G_OBJECT(notice->root), notice_key, nullptr);
    delete notice;
}

// The box of a window's notices, over everything else of its client area.
GtkWidget* notices_of(WindowRecord& window) {
    if (auto* box = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window.overlay), notices_key))) return box;
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, notice_spacing);
    gtk_widget_set_halign(box, GTK_ALIGN_END);
    gtk_widget_set_valign(box, GTK_ALIGN_END);
    gtk_widget_set_margin_end(box, notice_margin);
    gtk_widget_set_margin_bottom(box, notice_margin);
    gtk_overlay_add_overlay(GTK_OVERLAY(window.overlay), box);
    gtk_widget_show(box);
    g_object_set_data(G_OBJECT(window.overlay), notices_key, box);
    return box;
}

// Keeps the stack short: the oldest notices whose download ended go first.
void trim_notices(GtkWidget* box) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    guint count = g_list_length(children);
    for (GList* item = children; item && count > notices_kept; item = item->next) {
        Notice* notice = notice_of(GTK_WIDGET(item->data));
        if (!notice || notice->lifetime_ms == 0) continue;
        gtk_widget_destroy(GTK_WIDGET(item->data));
        --count;
    }
    g_list_free(children);
}

// The notice's end: its running parts go, `lifetime_ms` starts.
void end_notice(Notice& notice, guint lifetime_ms, const char* state_class) {
    notice.actions.cancel = nullptr;
    gtk_widget_hide(notice.progress);
    gtk_widget_hide(notice.cancel);
    gtk_style_context_add_class(gtk_widget_get_style_context(notice.card), state_class);
    notice.lifetime_ms = lifetime_ms;
    schedule_expiry(notice);
}

}  // namespace

GtkWidget* show_download_notice(WindowRecord& window, int top, const std::string& name, NoticeActions actions) {
    GtkWidget* box = notices_of(window);
    install_style(box);
    // Whatever the window's height, the notices stay below `top`.
    gtk_widget_set_margin_top(box, std::max(0, top) + notice_margin);

    auto* notice = new Notice;
    notice->name = name;
    notice->actions = std::move(actions);
    notice->root = gtk_event_box_new();
    gtk_widget_add_events(notice->root, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_object_set_data(G_OBJECT(notice->root), notice_key, notice);
    g_signal_connect(notice->root, "destroy", G_CALLBACK(notice_destroyed), notice);
    g_signal_connect(notice->root, "enter-notify-event", G_CALLBACK(notice_crossing), notice);
    g_signal_connect(notice->root, "leave-notify-event", G_CALLBACK(notice_crossing), notice);

    notice->card = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_style_context_add_class(gtk_widget_get_style_context(notice->card), notice_class);
    gtk_widget_set_size_request(notice->card, notice_width, -1);
    gtk_container_add(GTK_CONTAINER(notice->root), notice->card);

    GtkWidget* heading = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    notice->title = gtk_label_new(name.c_str());
    gtk_label_set_xalign(GTK_LABEL(notice->title), 0);
    // The middle gives way, so that the extension stays in sight.
    gtk_label_set_ellipsize(GTK_LABEL(notice->title), PANGO_ELLIPSIZE_MIDDLE);
    PangoAttrList* bold = pango_attr_list_new();
    pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(GTK_LABEL(notice->title), bold);
    pango_attr_list_unref(bold);
    gtk_box_pack_start(GTK_BOX(heading), notice->title, TRUE, TRUE, 0);
    GtkWidget* close = notice_button(close_label, G_CALLBACK(close_clicked), notice);
    gtk_style_context_add_class(gtk_widget_get_style_context(close), "close");
    gtk_box_pack_end(GTK_BOX(heading), close, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(notice->card), heading, FALSE, FALSE, 0);

    notice->status = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(notice->status), 0);
    gtk_label_set_ellipsize(GTK_LABEL(notice->status), PANGO_ELLIPSIZE_END);
    gtk_style_context_add_class(gtk_widget_get_style_context(notice->status), "status");
    gtk_box_pack_start(GTK_BOX(notice->card), notice->status, FALSE, FALSE, 0);

    notice->progress = gtk_progress_bar_new();
    gtk_widget_set_no_show_all(notice->progress, TRUE);
    gtk_box_pack_start(GTK_BOX(notice->card), notice->progress, FALSE, FALSE, 2);

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    notice->cancel = notice_button(cancel_label, G_CALLBACK(cancel_clicked), notice);
    notice->open = notice_button(open_label, G_CALLBACK(open_clicked), notice);
    notice->show_folder = notice_button(show_folder_label, G_CALLBACK(show_folder_clicked), notice);
    for (GtkWidget* button : {notice->cancel, notice->open, notice->show_folder}) {
        gtk_box_pack_start(GTK_BOX(buttons), button, FALSE, FALSE, 0);
    }
    gtk_widget_set_no_show_all(notice->open, TRUE);
    gtk_widget_set_no_show_all(notice->show_folder, TRUE);
    gtk_box_pack_start(GTK_BOX(notice->card), buttons, FALSE, FALSE, 0);

    gtk_box_pack_start(GTK_BOX(box), notice->root, FALSE, FALSE, 0);
    gtk_widget_show_all(notice->root);
    set_status(*notice, std::string(downloading_text));
    trim_notices(box);
    return notice->root;
}

void notice_progress(GtkWidget* widget, guint64 received, guint64 total) {
    Notice* notice = notice_of(widget);
    if (!notice || notice->lifetime_ms) return;
    gchar* done = g_format_size(received);
    std::string text = done;
    g_free(done);
    if (total > 0) {
        gchar* whole = g_format_size(total);
        text += std::string(" of ") + whole;
        g_free(whole);
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(notice->progress),
                                      std::min(1.0, double(received) / double(total)));
    } else {
        gtk_progress_bar_pulse(GTK_PROGRESS_BAR(notice->progress));
    }
    gtk_label_set_text(GTK_LABEL(notice->status), text.c_str());
    if (!gtk_widget_get_visible(notice->progress)) {
        gtk_widget_show(notice->progress);
        log_state(*notice, text + " (progress shown)");
    }
}

void notice_saved(GtkWidget* widget, const std::string& path) {
    Notice* notice = notice_of(widget);
    if (!notice) return;
    notice->path = path;
    gchar* base = g_path_get_basename(path.c_str());
    notice->name = base;
    g_free(base);
    gchar* folder = g_path_get_dirname(path.c_str());
    gchar* folder_name = g_path_get_basename(folder);
    // A file that came under the name meanwhile moves the download on to
    // the next number.
    gtk_label_set_text(GTK_LABEL(notice->title), notice->name.c_str());
    end_notice(*notice, saved_lifetime_ms, "saved");
    gtk_widget_show(notice->open);
    gtk_widget_show(notice->show_folder);
    set_status(*notice, std::string(saved_text) + folder_name);
    g_free(folder_name);
    g_free(folder);
}

void notice_failed(GtkWidget* widget, std::string_view reason, bool cancelled) {
    Notice* notice = notice_of(widget);
    if (!notice) return;
    end_notice(*notice, cancelled ? cancelled_lifetime_ms : failed_lifetime_ms, "failed");
    set_status(*notice, std::string(not_saved_text) + std::string(reason));
}

void notice_release(GtkWidget* widget) {
    if (Notice* notice = notice_of(widget)) notice->actions = {};
}

}  // namespace shell::gtk
