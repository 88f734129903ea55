// Menus: the core's finished menu trees as a GtkMenuBar on each window and as
// the tray icon's GtkMenu.
//
// The program's accelerators live in an accel group of the window, so they
// fire wherever the keyboard focus is, the web views included. The standard
// editing entries only show their shortcuts: those keys belong to the focused
// page, whose own listeners see them first and whose engine edits unless the
// page prevents it. Choosing such an entry sends its key chord to whatever
// has the keyboard focus, as if typed there.
#include <libayatana-appindicator/app-indicator.h>

#include <cctype>

#include "gtk_driver.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
// Xlib (through gdkx.h) names a macro Status, which the shell uses.
#undef Status
#endif

namespace shell::gtk {
namespace {

using detail::MenuNodeData;

// The icon the tray shows when the program gives none.
constexpr const char* generic_tray_icon = "application-x-executable";

// Where an entry was chosen: a window's menu bar, or the tray (empty).
struct MenuChoice {
    GtkDriver* driver;
    std::string id;
    bool standard;
    StandardItem kind;
    std::string window;
};

// GTK's own labels for the standard entries (translated by GTK's catalogue).
std::string standard_text(StandardItem kind) {
    const char* text = "";
    switch (kind) {
    case StandardItem::undo: text = "_Undo"; break;
    case StandardItem::redo: text = "_Redo"; break;
    case StandardItem::cut: text = "Cu_t"; break;
    case StandardItem::copy: text = "_Copy"; break;
    case StandardItem::paste: text = "_Paste"; break;
    case StandardItem::select_all: text = "Select _All"; break;
    case StandardItem::fullscreen: text = "_Fullscreen"; break;
    }
    return g_dpgettext2("gtk30", "Stock label", text);
}

// GNOME's shortcuts for them; full screen has none.
std::optional<std::pair<guint, GdkModifierType>> standard_shortcut(StandardItem kind) {
    const auto ctrl = GDK_CONTROL_MASK;
    switch (kind) {
    case StandardItem::undo: return std::pair{guint(GDK_KEY_z), ctrl};
    case StandardItem::redo: return std::pair{guint(GDK_KEY_z), GdkModifierType(ctrl | GDK_SHIFT_MASK)};
    case StandardItem::cut: return std::pair{guint(GDK_KEY_x), ctrl};
    case StandardItem::copy: return std::pair{guint(GDK_KEY_c), ctrl};
    case StandardItem::paste: return std::pair{guint(GDK_KEY_v), ctrl};
    case StandardItem::select_all: return std::pair{guint(GDK_KEY_a), ctrl};
    case StandardItem::fullscreen: return std::nullopt;
    }
    return std::nullopt;
}

// One key event as the keyboard would deliver it to the focused widget.
void send_key(GtkWidget* focus, GdkEventType type, guint keyval, GdkModifierType state) {
    GdkWindow* window = gtk_widget_get_window(focus);
    if (!window) return;
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = FALSE;
    event->key.time = gtk_get_current_event_time();
    event->key.state = state;
    event->key.keyval = keyval;
    event->key.is_modifier = keyval == GDK_KEY_Control_L;
    GdkDisplay* display = gtk_widget_get_display(focus);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0) {
        event->key.hardware_keycode = guint16(keys[0].keycode);
        event->key.group = guint8(keys[0].group);
    }
    g_free(keys);
    if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
        gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
    }
    gtk_widget_event(focus, event);
    gdk_event_free(event);
}

// Ctrl down, the letter down and up, Ctrl up.
void send_chord(GtkWidget* focus, guint keyval, GdkModifierType mods) {
    const bool ctrl = (mods & GDK_CONTROL_MASK) != 0;
    const auto others = GdkModifierType(mods & ~GDK_CONTROL_MASK);
    if (ctrl) send_key(focus, GDK_KEY_PRESS, GDK_KEY_Control_L, others);
    send_key(focus, GDK_KEY_PRESS, keyval, mods);
    send_key(focus, GDK_KEY_RELEASE, keyval, mods);
    if (ctrl) send_key(focus, GDK_KEY_RELEASE, GDK_KEY_Control_L, mods);
}

void run_standard(GtkDriver& driver, const MenuChoice& choice) {
    WindowRecord* window =
        choice.window.empty() ? driver.active_window() : driver.find_window(choice.window);
    if (!window) return;
    if (choice.kind == StandardItem::fullscreen) {
        auto fullscreen = driver.is_fullscreen(window->label);
        if (fullscreen) ignore_error(driver.set_fullscreen(window->label, !*fullscreen));
        return;
    }
    auto shortcut = standard_shortcut(choice.kind);
    GtkWidget* focus = gtk_window_get_focus(window->window);
    if (shortcut && focus) send_chord(focus, shortcut->first, shortcut->second);
}

void menu_item_activate(GtkMenuItem*, gpointer user_data) {
    const MenuChoice choice = *static_cast<MenuChoice*>(user_data);   // the menu may go
    if (choice.standard) run_standard(*choice.driver, choice);
    if (!choice.id.empty()) detail::core_menu_event(choice.driver->core(), choice.id);
}

void connect_choice(GtkWidget* item, MenuChoice choice) {
    g_signal_connect_data(item, "activate", G_CALLBACK(menu_item_activate),
                          new MenuChoice(std::move(choice)),
                          [](gpointer data, GClosure*) { delete static_cast<MenuChoice*>(data); },
                          GConnectFlags(0));
}

struct MenuPlace {
    GtkDriver* driver;
    std::string window;             // empty: the tray
    GtkAccelGroup* accelerators;    // nullptr: the tray
};

void add_accelerator(GtkWidget* item, const MenuPlace& place, guint key, GdkModifierType mods) {
    if (!place.accelerators || key == 0) return;
    gtk_widget_add_accelerator(item, "activate", place.accelerators, key, mods, GTK_ACCEL_VISIBLE);
}

void fill_menu(GtkMenuShell* shell, const MenuNodeData& menu, const MenuPlace& place);

GtkWidget* make_entry(const MenuNodeData& node, const MenuPlace& place) {
    switch (node.kind) {
    case MenuNodeData::Kind::separator:
        return gtk_separator_menu_item_new();
    case MenuNodeData::Kind::item: {
        GtkWidget* item = gtk_menu_item_new_with_label(node.text.c_str());
        if (node.accelerator) {
            auto [key, mods] = accelerator_key(*node.accelerator);
            add_accelerator(item, place, key, mods);
        }
        connect_choice(item, {place.driver, node.id, false, StandardItem::undo, place.window});
        return item;
    }
    case MenuNodeData::Kind::standard: {
        GtkWidget* item = node.text.empty()
                              ? gtk_menu_item_new_with_mnemonic(standard_text(node.standard).c_str())
                              : gtk_menu_item_new_with_label(node.text.c_str());
        // Shown, not bound: the key goes to the focused page.
        auto shortcut = standard_shortcut(node.standard);
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
        if (shortcut && place.accelerators && GTK_IS_ACCEL_LABEL(label)) {
            gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), shortcut->first, shortcut->second);
        }
        connect_choice(item, {place.driver, node.id, true, node.standard, place.window});
        return item;
    }
    case MenuNodeData::Kind::submenu:
    case MenuNodeData::Kind::menu: {
        GtkWidget* item = gtk_menu_item_new_with_label(node.text.c_str());
        GtkWidget* submenu = gtk_menu_new();
        if (place.accelerators) gtk_menu_set_accel_group(GTK_MENU(submenu), place.accelerators);
        fill_menu(GTK_MENU_SHELL(submenu), node, place);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
        return item;
    }
    }
    return gtk_separator_menu_item_new();
}

void fill_menu(GtkMenuShell* shell, const MenuNodeData& menu, const MenuPlace& place) {
    for (const MenuNode& child : menu.children) {
        if (!child.node) continue;
        gtk_menu_shell_append(shell, make_entry(*child.node, place));
    }
}

}  // namespace

// ---- accelerators ------------------------------------------------------------------

std::pair<guint, GdkModifierType> accelerator_key(const Accelerator& accelerator) {
    int mods = 0;
    if (accelerator.ctrl) mods |= GDK_CONTROL_MASK;
    if (accelerator.alt) mods |= GDK_MOD1_MASK;
    if (accelerator.shift) mods |= GDK_SHIFT_MASK;
    if (accelerator.super) mods |= GDK_SUPER_MASK;

    // The shell's key names that differ from GDK's.
    static constexpr std::pair<std::string_view, const char*> names[] = {
        {"Enter", "Return"},      {"Return", "Return"},   {"Esc", "Escape"},
        {"Escape", "Escape"},     {"Space", "space"},     {"Tab", "Tab"},
        {"Backspace", "BackSpace"}, {"Delete", "Delete"}, {"Del", "Delete"},
        {"Insert", "Insert"},     {"Home", "Home"},       {"End", "End"},
        {"PageUp", "Page_Up"},    {"PageDown", "Page_Down"}, {"Up", "Up"},
        {"Down", "Down"},         {"Left", "Left"},       {"Right", "Right"},
        {"ArrowUp", "Up"},        {"ArrowDown", "Down"},  {"ArrowLeft", "Left"},
        {"ArrowRight", "Right"},  {"Plus", "plus"},       {"Minus", "minus"},
    };
    const std::string& key = accelerator.key;
    guint keyval = 0;
    if (key.size() == 1) {
        // Letters are bound as their lower-case keyval, as GTK's own parser does.
        keyval = gdk_unicode_to_keyval(guint32(std::tolower(static_cast<unsigned char>(key[0]))));
    } else {
        const char* name = key.c_str();
        for (const auto& [shell_name, gdk_name] : names) {
            if (g_ascii_strcasecmp(std::string(shell_name).c_str(), key.c_str()) == 0) {
                name = gdk_name;
                break;
            }
        }
        keyval = gdk_keyval_from_name(name);
    }
    if (keyval == GDK_KEY_VoidSymbol || (keyval & 0x01000000) != 0) keyval = 0;
    return {keyval, GdkModifierType(mods)};
}

// ---- the menu bar ------------------------------------------------------------------

void GtkDriver::attach_menu_bar(WindowRecord& window) {
    // Destroying the old bar also drops its accelerators from the group.
    if (window.menu_bar) gtk_widget_destroy(window.menu_bar);
    window.menu_bar = nullptr;
    if (!menu_bar_ || !menu_bar_->node) return;
    window.menu_bar = gtk_menu_bar_new();
    fill_menu(GTK_MENU_SHELL(window.menu_bar), *menu_bar_->node,
              MenuPlace{this, window.label, window.accelerators});
    gtk_box_pack_start(GTK_BOX(window.box), window.menu_bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(window.box), window.menu_bar, 0);
    gtk_widget_show_all(window.menu_bar);

    // The bar goes above the client area, which keeps its size: the window
    // grows by the bar's height and stays centred on where it was.
    int bar_height = 0;
    gtk_widget_get_preferred_height(window.menu_bar, nullptr, &bar_height);
    const int grow = bar_height - window.menu_bar_height;
    window.menu_bar_height = bar_height;
    set_geometry(window.window, window.definition, bar_height);
    if (grow == 0) return;
    const GdkWindowState busy = GdkWindowState(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);
    if (window.confirmed & busy) return;
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(window.window, &width, &height);
    if (!window.shown) {
        gtk_window_set_default_size(window.window, width, height + grow);
        return;
    }
    gtk_window_get_position(window.window, &x, &y);
    gtk_window_resize(window.window, width, height + grow);
    gtk_window_move(window.window, x, std::max(0, y - grow / 2));
}

Status GtkDriver::install_menu_bar(const MenuNode& menu) {
    if (!menu.node) return fail("the menu bar has no menu");
    menu_bar_ = menu;
    for (auto& [label, window] : windows_) attach_menu_bar(*window);
    return {};
}

// ---- the tray icon -----------------------------------------------------------------

// A desktop's tray shows an indicator through its StatusNotifier host on the
// session bus. Without one, the indicator library falls back to a status
// icon, which only an X11 display's XEmbed tray can show: on other displays
// (Wayland) it has no widget, and making it ends in a GTK critical. There the
// indicator waits for a host instead, and shows itself once one appears; its
// entries are the menu bar's too, so nothing is out of reach meanwhile.
namespace {

struct ShellIndicator {
    AppIndicator parent;
};
struct ShellIndicatorClass {
    AppIndicatorClass parent_class;
};

G_DEFINE_TYPE(ShellIndicator, shell_indicator, APP_INDICATOR_TYPE)

GtkStatusIcon* shell_indicator_fallback(AppIndicator* indicator) {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display)) {
        return APP_INDICATOR_CLASS(shell_indicator_parent_class)->fallback(indicator);
    }
#endif
    g_log("shell", G_LOG_LEVEL_DEBUG, "the tray icon waits for a StatusNotifier host (no status icon on this display)");
    return nullptr;
}

void shell_indicator_class_init(ShellIndicatorClass* type) {
    APP_INDICATOR_CLASS(type)->fallback = shell_indicator_fallback;
}

void shell_indicator_init(ShellIndicator*) {}

}  // namespace

Status GtkDriver::create_tray(const std::string& id, const MenuNode& menu, bool menu_on_left_click) {
    // An indicator opens its menu on a primary click whatever is asked; the
    // shell's default asks for exactly that.
    (void)menu_on_left_click;
    if (!menu.node) return fail("the tray icon has no menu");
    if (trays_.contains(id)) return fail("a tray icon with this id already exists: " + id);
    // The properties app_indicator_new sets, on the shell's own kind.
    auto* indicator = static_cast<AppIndicator*>(g_object_new(shell_indicator_get_type(), "id", id.c_str(),
                                                              "category", "ApplicationStatus", "icon-name",
                                                              generic_tray_icon, nullptr));
    if (!indicator) return fail("the tray icon cannot be created");
    GtkWidget* popup = gtk_menu_new();
    fill_menu(GTK_MENU_SHELL(popup), *menu.node, MenuPlace{this, "", nullptr});
    gtk_widget_show_all(popup);
    app_indicator_set_menu(indicator, GTK_MENU(popup));
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    trays_.emplace(id, G_OBJECT(indicator));
    return {};
}

}  // namespace shell::gtk
