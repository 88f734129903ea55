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
// - another Wayland client's is read from the offer the compositor last
//   announced, with a bound, on a main context of its own
//   (wayland_selection.cpp).
#include "gtk_driver.hpp"
#include "shell/os.hpp"
#include "wayland_selection.hpp"
#include "x11_selection.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
// Xlib (through gdkx.h) names a macro Status, which the shell uses.
#undef Status
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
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

void GtkDriver::open_clipboard_reader() {
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_WAYLAND_DISPLAY(display)) wayland_selection_ = std::make_unique<WaylandSelection>(display);
#endif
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
    if (!wayland_selection_) return std::string();
    return wayland_selection_->text(std::chrono::milliseconds(clipboard_wait_ms));
}

}  // namespace shell::gtk
