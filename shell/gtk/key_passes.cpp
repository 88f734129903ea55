// A key typed into a web view takes two passes through GTK. The engine takes
// it first and stops it there while its web process hands it to the page;
// when the page leaves it alone, the engine marks its view to let the next
// key through and sends a copy of the key through GTK again, so that the
// window's bindings see it too. That copy goes to whichever widget has the
// keyboard focus by then.
//
// When the focus moved on in between, the copy lands in another view, which
// takes it as a key of its own, and the first view keeps its mark: the next
// key typed there, once the focus is back, is let through untouched and its
// page never sees it. An accelerator does exactly that: Ctrl pressed in the
// launcher goes to its page, 2 fires Ctrl+2, which moves the focus to the
// admin view, and the launcher's unhandled Ctrl comes back after that (often
// so where the compositor hands a client its keys in a batch). The next F11
// typed in the launcher did nothing.
//
// So each window keeps the keys its views' engines hold, and a key coming
// back goes to the view it was typed in, whatever has the focus now.
#include <algorithm>

#include "gtk_driver.hpp"

namespace shell::gtk {
namespace {

// How many keys a window keeps as held by its views' engines. An engine
// answers its keys in order, and a key its page takes never comes back, so
// only a few are ever held for real; the bound keeps a page that takes every
// key from growing the list.
constexpr std::size_t held_keys_limit = 64;

HeldKey held_key(const std::string& view, const GdkEventKey& event) {
    return {view, event.type, event.time, event.keyval, event.hardware_keycode, guint(event.state)};
}

bool same_key(const HeldKey& held, const GdkEventKey& event) {
    return held.type == event.type && held.time == event.time && held.keyval == event.keyval &&
           held.keycode == event.hardware_keycode && held.state == guint(event.state);
}

// The key held for `view`, or for any view when `view` is null.
std::deque<HeldKey>::iterator find_held(std::deque<HeldKey>& held, const GdkEventKey& event,
                                        const std::string* view = nullptr) {
    return std::find_if(held.begin(), held.end(),
                        [&](const HeldKey& key) { return (!view || key.view == *view) && same_key(key, event); });
}

// Before the engine sees a key: a key it has not held yet is its first pass,
// one it holds its second.
gboolean view_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* view = static_cast<ViewRecord*>(data);
    WindowRecord* window = view->driver->find_window(view->window);
    if (!window) return GDK_EVENT_PROPAGATE;
    std::deque<HeldKey>& held = window->held_keys;
    const auto back = find_held(held, *event, &view->label);
    if (back == held.end()) {
        held.push_back(held_key(view->label, *event));
        if (held.size() > held_keys_limit) held.pop_front();
        return GDK_EVENT_PROPAGATE;
    }
    // The keys this view's engine took before this one, and did not send
    // back by now, were taken by its page.
    const auto end = std::remove_if(held.begin(), back + 1,
                                    [&](const HeldKey& key) { return key.view == view->label; });
    held.erase(end, back + 1);
    return GDK_EVENT_PROPAGATE;
}

// Before the window's accelerators and its focused widget see a key.
gboolean window_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* window = static_cast<WindowRecord*>(data);
    const auto back = find_held(window->held_keys, *event);
    // A key from the keyboard.
    if (back == window->held_keys.end()) return GDK_EVENT_PROPAGATE;
    ViewRecord* view = window->driver->find_view(back->view);
    if (!view) {
        // Its view is gone: no other widget was typed into.
        window->held_keys.erase(back);
        return GDK_EVENT_STOP;
    }
    // Back where it was typed, on its way through the view's ancestors.
    if (gtk_window_get_focus(window->window) == GTK_WIDGET(view->view)) return GDK_EVENT_PROPAGATE;
    // The focus has moved on: the key is still its own view's, which spends
    // its mark on it, and no one else's.
    g_log("shell", G_LOG_LEVEL_DEBUG, "a key left alone by the page of %s came back after the focus moved on",
          view->label.c_str());
    gtk_widget_event(GTK_WIDGET(view->view), reinterpret_cast<GdkEvent*>(event));
    return GDK_EVENT_STOP;
}

}  // namespace

void connect_key_passes(ViewRecord& view) {
    GtkWidget* widget = GTK_WIDGET(view.view);
    g_signal_connect(widget, "key-press-event", G_CALLBACK(view_key), &view);
    g_signal_connect(widget, "key-release-event", G_CALLBACK(view_key), &view);
}

void connect_window_key_passes(WindowRecord& window) {
    GtkWidget* top = GTK_WIDGET(window.window);
    g_signal_connect(top, "key-press-event", G_CALLBACK(window_key), &window);
    g_signal_connect(top, "key-release-event", G_CALLBACK(window_key), &window);
}

}  // namespace shell::gtk
