// The desktop's clipboard, read in process without waiting on any loop.
//
// A reader of the clipboard asks its owner, and the owner answers from its
// own event loop. After a copy in one of our views the owner is this
// process, whose loop is the caller: waiting for it would wait for ever, and
// running it nested would dispatch page commands, tasks and keys inside a
// command. So:
// - our own selection (a widget of this process owns it) is converted by GTK
//   on the spot, inside the request, without a loop;
// - another X client's is asked for on a private connection, with a bound
//   (x11_selection.cpp);
// - on other backends (Wayland) another program's text is fetched by GTK
//   in the background whenever the clipboard changes hands, and a read
//   answers the latest fetched text; the loop is never run for it.
#include "gtk_driver.hpp"
#include "shell/os.hpp"
#include "x11_selection.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
// Xlib (through gdkx.h) names a macro Status, which the shell uses.
#undef Status
#endif

namespace shell::gtk {
namespace {

// True when a widget of this process owns the clipboard: exactly the case in
// which GTK converts the selection locally instead of asking the display.
bool owned_here(GdkDisplay* display) {
    GdkWindow* owner = gdk_selection_owner_get_for_display(display, GDK_SELECTION_CLIPBOARD);
    if (!owner) return false;
    gpointer widget = nullptr;
    gdk_window_get_user_data(owner, &widget);
    return widget != nullptr;
}

// A request whose answer may come after its caller stopped waiting.
struct TextRequest {
    bool answered = false;
    bool abandoned = false;
    std::string text;
};

void text_received(GtkClipboard*, const gchar* text, gpointer data) {
    auto* request = static_cast<TextRequest*>(data);
    if (request->abandoned) {
        delete request;
        return;
    }
    request->answered = true;
    request->text = text ? text : "";
}

std::string own_text(GtkClipboard* clipboard) {
    auto* request = new TextRequest;
    gtk_clipboard_request_text(clipboard, text_received, request);
    if (!request->answered) {
        // Not converted on the spot after all: the answer is dropped when
        // it comes, and this read gives nothing rather than wait.
        request->abandoned = true;
        return "";
    }
    std::string text = std::move(request->text);
    delete request;
    return text;
}

}  // namespace

// ---- the background fetch (backends other than X11) -------------------------------

struct ClipboardFetch {
    std::string text;      // the latest text fetched
    bool pending = false;  // a fetch is on its way
    bool again = false;    // the clipboard changed hands meanwhile
};

namespace {

struct FetchAnswer {
    std::weak_ptr<ClipboardFetch> fetch;
    GtkClipboard* clipboard;
};

void start_fetch(GtkClipboard* clipboard, const std::shared_ptr<ClipboardFetch>& fetch);

void fetch_received(GtkClipboard*, const gchar* text, gpointer data) {
    std::unique_ptr<FetchAnswer> answer(static_cast<FetchAnswer*>(data));
    auto fetch = answer->fetch.lock();
    if (!fetch) return;
    fetch->pending = false;
    fetch->text = text ? text : "";
    if (fetch->again) start_fetch(answer->clipboard, fetch);
}

void start_fetch(GtkClipboard* clipboard, const std::shared_ptr<ClipboardFetch>& fetch) {
    if (fetch->pending) {
        fetch->again = true;
        return;
    }
    fetch->pending = true;
    fetch->again = false;
    gtk_clipboard_request_text(clipboard, fetch_received, new FetchAnswer{fetch, clipboard});
}

void clipboard_owner_change(GtkClipboard* clipboard, GdkEvent*, gpointer data) {
    auto* driver = static_cast<GtkDriver*>(data);
    driver->clipboard_changed(clipboard);
}

}  // namespace

void GtkDriver::clipboard_changed(GtkClipboard* clipboard) {
    if (clipboard_fetch_) start_fetch(clipboard, clipboard_fetch_);
}

void GtkDriver::watch_clipboard() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) return;   // read on demand
#endif
    GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
    clipboard_fetch_ = std::make_shared<ClipboardFetch>();
    g_signal_connect(clipboard, "owner-change", G_CALLBACK(clipboard_owner_change), this);
    clipboard_watched_ = clipboard;
    start_fetch(clipboard, clipboard_fetch_);
}

void GtkDriver::unwatch_clipboard() {
    if (clipboard_watched_) g_signal_handlers_disconnect_by_data(clipboard_watched_, this);
    clipboard_watched_ = nullptr;
    clipboard_fetch_.reset();
}

Result<std::string> GtkDriver::read_clipboard_text() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::string();
    GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
    if (owned_here(display)) return own_text(clipboard);
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
        return x11_foreign_clipboard_text(gdk_display_get_name(display),
                                          std::chrono::milliseconds(clipboard_wait_ms));
    }
#endif
    if (!clipboard_fetch_) return std::string();
    return clipboard_fetch_->text;
}

}  // namespace shell::gtk
