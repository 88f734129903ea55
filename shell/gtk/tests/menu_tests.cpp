// Menus: the menu bar above the views, its accelerators wherever the focus
// is, the standard entries, and the tray icon's menu.
#include "fixture.hpp"

#include <algorithm>

namespace gtk_tests {
namespace {

using namespace std::chrono_literals;
using namespace shell;

// Searches depth first and gives the first item whose label matches exactly, or null. A menu
// item's own label is checked first, then its submenu, then the widget's container children. The
// label is compared as gtk_menu_item_get_label gives it, so a mnemonic underscore such as the one
// in "Select _All" must be part of `label`.
GtkMenuItem* find_item(GtkWidget* widget, const std::string& label) {
    if (GTK_IS_MENU_ITEM(widget)) {
        const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
        if (text && label == text) return GTK_MENU_ITEM(widget);
        // A submenu is reached only through its item, not through the container children below, so
        // without this step no entry under "File" or "Edit" would be found.
        if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) {
            if (GtkMenuItem* found = find_item(submenu, label)) return found;
        }
    }
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkMenuItem* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    // The loop stops at the first match; only the list is freed afterwards, not the widgets it
    // names.
    for (GList* it = children; it && !found; it = it->next) found = find_item(GTK_WIDGET(it->data), label);
    g_list_free(children);
    return found;
}

// In every toplevel, the menus' popup windows included.
GtkMenuItem* find_item_anywhere(const std::string& label) {
    // Every toplevel is scanned, not just the main window, so a menu that hangs off no window,
    // such as the tray's, is found through its own popup toplevel.
    GList* windows = gtk_window_list_toplevels();
    GtkMenuItem* found = nullptr;
    for (GList* it = windows; it && !found; it = it->next) found = find_item(GTK_WIDGET(it->data), label);
    g_list_free(windows);
    return found;
}

// On failure this records a test failure with the error text and hands back an empty MenuNode, so
// building the rest of the menu goes on rather than stopping at the first bad entry.
MenuNode must(Result<MenuNode> node) {
    EXPECT_TRUE(node) << (node ? "" : node.error().text);
    return node ? *node : MenuNode{};
}

// What installing the menu bar did to the client area.
struct Installation {
    // Client size just before the bar went in; it stays zero when the size query failed.
    PhysicalSize before;
    // Compared with `before` to show that no resize ever shrank the client area while the bar went
    // in.
    std::vector<WindowEvent> events;   // the window's events until it had grown, and a moment after
};

// The menu bar of the window, once it is there.
GtkWidget* menu_bar_of(Shell& shell) {
    // The bar is found through its "File" item; this gives null until the item exists and whenever
    // the item's parent is not a GtkMenuBar.
    GtkMenuItem* file = find_item(GTK_WIDGET(shell.toplevel()), "File");
    GtkWidget* bar = file ? gtk_widget_get_parent(GTK_WIDGET(file)) : nullptr;
    return bar && GTK_IS_MENU_BAR(bar) ? bar : nullptr;
}

// Installed once, by whichever test comes first; later tests use it.
const Installation& install_menu_bar(Shell& shell) {
    // Kept for the whole process, so each test sees the measurements taken at the one real
    // installation, whichever test ran it first.
    static std::optional<Installation> installed;
    if (installed) return *installed;
    // The slot is filled before anything is built, so a failed build is not attempted again: later
    // calls get the partial record.
    installed.emplace();
    installed->before = win_client_size(shell.window()).value_or(PhysicalSize{});
    // Only the events that arrive from here on belong to the installation; they are copied out
    // once the window has grown.
    const std::size_t seen = shell.events.size();
    DesktopApp& app = shell.app;
    // "Ctrl+P" on "test_print" is the chord the accelerator test types and expects back as the
    // single choice.
    MenuNode file = must(menu_new_submenu(app, "File", {
        must(menu_new_item(app, "test_print", "Print Test", "Ctrl+P")),
        must(menu_new_separator(app)),
        must(menu_new_item(app, "test_other", "Other", "Alt+F4")),
    }));
    // The standard items get no label of their own; the shortcut tests look "Select All" up
    // through the toolkit's translated stock label for this reason.
    MenuNode edit = must(menu_new_submenu(app, "Edit", {
        must(menu_new_standard_item(app, StandardItem::undo, std::nullopt)),
        must(menu_new_standard_item(app, StandardItem::redo, std::nullopt)),
        must(menu_new_standard_item(app, StandardItem::cut, std::nullopt)),
        must(menu_new_standard_item(app, StandardItem::copy, std::nullopt)),
        must(menu_new_standard_item(app, StandardItem::paste, std::nullopt)),
        must(menu_new_standard_item(app, StandardItem::select_all, std::nullopt)),
    }));
    // Unlike the Edit entries, this one carries its own label, which the full-screen test searches
    // for verbatim.
    MenuNode view = must(menu_new_submenu(app, "View", {
        must(menu_new_standard_item(app, StandardItem::fullscreen, "Toggle Full Screen (F11)")),
    }));
    EXPECT_TRUE(app_install_menu_bar(app, must(menu_new_menu(app, {file, edit, view}))));
    // The window manager grows the window by the bar when it gets to it.
    const int before_height = int(installed->before.height);
    // A height of 1 or less is not yet a real allocation. Example: a 700-pixel tall window with a
    // 24-pixel bar counts as grown once the toplevel is allocated 724.
    EXPECT_TRUE(pump_until([&] {
        GtkWidget* bar = menu_bar_of(shell);
        const int bar_height = bar ? gtk_widget_get_allocated_height(bar) : 0;
        return bar_height > 1 && gtk_widget_get_allocated_height(GTK_WIDGET(shell.toplevel())) == before_height + bar_height;
    }, 10s)) << "the window did not grow by the menu bar";
    // A resize that came after it would show here.
    pump_for(300ms);
    // Events from the count taken before the bar was installed up to now, the extra 300 ms
    // included.
    installed->events.assign(shell.events.begin() + std::ptrdiff_t(seen), shell.events.end());
    return *installed;
}

void activate_window(Shell& shell) {
    // xdotool's --sync waits for the window manager to activate the window; GTK's own view of the
    // activation is awaited next, and a timeout there is not treated as a failure.
    run("xdotool windowactivate --sync " + std::to_string(shell.xid()) + " 2>/dev/null");
    pump_until([&] { return gtk_window_is_active(shell.toplevel()); }, 5s);
}

TEST(menu_bar, sits_above_the_client_area_which_keeps_its_size) {
    STARTED_SHELL(shell);
    const Installation& installation = install_menu_bar(shell);
    const PhysicalSize before = installation.before;

    GtkWidget* bar = menu_bar_of(shell);
    ASSERT_NE(bar, nullptr);
    GtkAllocation bar_area{};
    gtk_widget_get_allocation(bar, &bar_area);
    // The bar is the toplevel's first row, at y = 0.
    EXPECT_EQ(bar_area.y, 0);

    // Measured at the installation, which may have come in an earlier test.
    auto now = win_client_size(shell.window());
    ASSERT_TRUE(now);
    GtkWidget* top = GTK_WIDGET(shell.toplevel());
    // The reported client area is the toplevel minus the bar.
    EXPECT_EQ(int(now->height), gtk_widget_get_allocated_height(top) - bar_area.height);
    // The window grew by the bar instead.
    EXPECT_EQ(now->width, before.width);
    EXPECT_EQ(now->height, before.height);
    // Every resize reported while the bar went in must still carry the old height, so the client
    // area never shrank even for a moment.
    for (const WindowEvent& event : installation.events) {
        if (auto* r = std::get_if<event::Resized>(&event)) {
            EXPECT_EQ(r->size.height, before.height);
        }
    }
    // The client area starts under the bar: a pane at y = 0 of it sits there.
    int x = -1;
    int y = -1;
    // The portal view's top-left corner in toplevel coordinates.
    ASSERT_TRUE(gtk_widget_translate_coordinates(GTK_WIDGET(shell.web_view("portal")),
                                                 GTK_WIDGET(shell.toplevel()), 0, 0, &x, &y));
    EXPECT_EQ(x, 0);
    // The expected y is the bar's height plus the portal pane's 48-pixel offset within the client
    // area.
    EXPECT_EQ(y, bar_area.height + 48);
}

TEST(menu_bar, accelerators_fire_wherever_the_keyboard_focus_is) {
    if (!window_manager_running()) GTEST_SKIP() << "needs a window manager (openbox)";
    STARTED_SHELL(shell);
    install_menu_bar(shell);
    for (const char* focus : {"main", "portal"}) {
        SCOPED_TRACE(focus);
        // Each pass gives the keyboard focus to a different web view, to show the accelerator does
        // not depend on which view holds the focus.
        ASSERT_TRUE(pane_focus(WebPane{shell.app, focus}));
        activate_window(shell);
        // The chord must enter through this web view, otherwise the test would not show that a
        // focused view lets the accelerator through.
        ASSERT_EQ(gtk_window_get_focus(shell.toplevel()), GTK_WIDGET(shell.web_view(focus)));
        shell.menu_choices.clear();
        // --clearmodifiers releases any held modifier, so exactly Ctrl+P is sent.
        run("xdotool key --clearmodifiers ctrl+p");
        EXPECT_TRUE(pump_until([&] { return !shell.menu_choices.empty(); }, 5s));
        // Exactly one choice: the accelerator fired once, and only for "test_print".
        EXPECT_EQ(shell.menu_choices, std::vector<std::string>{"test_print"});
    }
}

// The keys the local page's keydown listener saw since it last reported.
std::vector<std::string> page_keys(Shell& shell) {
    // splice(0) empties the page's key list, so each call gives only the keys seen since the
    // previous one; a missing or non-array report gives an empty vector.
    auto keys = shell.ask_local("keys", "report('keys', __keys.splice(0));");
    std::vector<std::string> out;
    if (keys && keys->is_array()) {
        for (const auto& key : *keys) out.push_back(key.get<std::string>());
    }
    return out;
}

bool contains(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Focuses a field of the local page and answers once the page has done it, so
// that keys typed next go to that field.
bool focus_field(Shell& shell, const std::string& id) {
    // True only when the page reports that element as the active one, which shows the focus change
    // has taken effect in the page before any key is typed.
    auto focused = shell.ask_local("focused", "document.getElementById('" + id + "').focus();"
                                              "report('focused', document.activeElement.id);");
    return focused && *focused == id;
}

TEST(menu_bar, standard_edit_entries_act_on_the_focused_web_view) {
    if (!window_manager_running()) GTEST_SKIP() << "needs a window manager (openbox)";
    STARTED_SHELL(shell);
    install_menu_bar(shell);
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // A known clipboard value first, so that text left over from earlier cannot pass for the copy.
    gtk_clipboard_set_text(clipboard, "nothing yet", -1);

    ASSERT_TRUE(pane_focus(shell.main_view()));
    activate_window(shell);
    ASSERT_TRUE(focus_field(shell, "source"));
    // The keys reach the page in the order typed.
    run("xdotool key --clearmodifiers ctrl+a");
    run("xdotool key --clearmodifiers ctrl+c");
    // The page's own listener saw both chords.
    std::vector<std::string> typed;
    // page_keys drains the page's list on each call, so the keys are collected across polls until
    // both chords have been seen.
    pump_until([&] {
        for (const auto& key : page_keys(shell)) typed.push_back(key);
        return contains(typed, "ctrl+a") && contains(typed, "ctrl+c");
    }, 5s);
    EXPECT_TRUE(contains(typed, "ctrl+a") && contains(typed, "ctrl+c")) << ::testing::PrintToString(typed);
    std::string copied;
    pump_until([&] {
        // gtk_clipboard_wait_for_text runs a nested main loop until the owner answers; the copy
        // lands asynchronously, so it is polled.
        gchar* text = gtk_clipboard_wait_for_text(clipboard);
        copied = text ? text : "";
        g_free(text);
        return copied == "text to copy";
    }, 5s);
    EXPECT_EQ(copied, "text to copy");

    // A value with a non-ASCII character, which must reach the field unchanged.
    gtk_clipboard_set_text(clipboard, "pasted ✓", -1);
    ASSERT_TRUE(focus_field(shell, "target"));
    run("xdotool key --clearmodifiers ctrl+v");
    std::optional<Json> value;
    // The paste happens asynchronously in the page, so the field is read repeatedly until it holds
    // the value or 5 s pass.
    pump_until([&] {
        value = shell.ask_local("pasted", "report('pasted', document.getElementById('target').value);");
        return value && *value == "pasted ✓";
    }, 5s);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, "pasted ✓");
}

TEST(menu_bar, standard_edit_entries_show_their_shortcut_but_leave_the_key_to_the_page) {
    STARTED_SHELL(shell);
    install_menu_bar(shell);
    // The stock label is translated through the gtk30 domain, so the lookup matches whatever
    // language the toolkit shows.
    GtkMenuItem* select_all = find_item(GTK_WIDGET(shell.toplevel()), g_dpgettext2("gtk30", "Stock label", "Select _All"));
    ASSERT_NE(select_all, nullptr);
    guint key = 0;
    GdkModifierType mods{};
    // The item's child is its accel label, which shows Ctrl+A.
    gtk_accel_label_get_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(select_all))), &key, &mods);
    EXPECT_EQ(key, guint(GDK_KEY_a));
    EXPECT_EQ(mods, GDK_CONTROL_MASK);
    // No accel group of the window binds it.
    for (GSList* it = gtk_accel_groups_from_object(G_OBJECT(shell.toplevel())); it; it = it->next) {
        guint entries = 0;
        gtk_accel_group_query(GTK_ACCEL_GROUP(it->data), GDK_KEY_a, GDK_CONTROL_MASK, &entries);
        EXPECT_EQ(entries, 0u);
    }
}

TEST(menu_bar, a_standard_edit_entry_sends_its_chord_to_the_focused_page) {
    if (!window_manager_running()) GTEST_SKIP() << "needs a window manager (openbox)";
    STARTED_SHELL(shell);
    install_menu_bar(shell);
    ASSERT_TRUE(pane_focus(shell.main_view()));
    activate_window(shell);
    // The caret is put at 0 first, so any selection found afterwards can only come from the menu
    // entry.
    ASSERT_TRUE(pane_run_script(shell.main_view(),
                                "var s = document.getElementById('source'); s.focus(); s.setSelectionRange(0, 0);"));
    pump_for(200ms);
    // Drains keys left over from earlier steps, so only the entry's keys are compared.
    page_keys(shell);
    GtkMenuItem* select_all = find_item(GTK_WIDGET(shell.toplevel()), g_dpgettext2("gtk30", "Stock label", "Select _All"));
    ASSERT_NE(select_all, nullptr);
    // The entry is activated directly, without any key press, so every key the page then sees
    // comes from the entry.
    gtk_menu_item_activate(select_all);
    std::vector<std::string> keys;
    pump_until([&] {
        for (const auto& key : page_keys(shell)) keys.push_back(key);
        return contains(keys, "ctrl+a");
    }, 5s);
    // The page sees a Control keydown first and then the chord, exactly as a typed Ctrl+A would
    // arrive.
    EXPECT_EQ(keys, (std::vector<std::string>{"ctrl+control", "ctrl+a"}));
    // The page did not prevent it, so the engine selected all of the field.
    auto selected = shell.ask_local("selected", "var s = document.getElementById('source');"
                                                "report('selected', s.selectionEnd - s.selectionStart);");
    ASSERT_TRUE(selected);
    // 12 is the length of "text to copy", the source field's text, so the whole field was
    // selected.
    EXPECT_EQ(*selected, 12);
}

TEST(menu_bar, full_screen_entry_toggles_the_window) {
    if (!window_manager_running()) GTEST_SKIP() << "needs a window manager (openbox)";
    STARTED_SHELL(shell);
    install_menu_bar(shell);
    GtkMenuItem* entry = find_item(GTK_WIDGET(shell.toplevel()), "Toggle Full Screen (F11)");
    ASSERT_NE(entry, nullptr);
    GdkRectangle monitor{};
    // Target size for full screen: the primary monitor's geometry.
    gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &monitor);
    // The geometry xwininfo reports before toggling; the second pass must bring the window back to
    // this size.
    const Geometry normal = x_geometry(shell.xid());
    for (const bool fullscreen : {true, false}) {
        SCOPED_TRACE(fullscreen ? "into full screen" : "out of full screen");
        gtk_menu_item_activate(entry);
        // Queried straight after the activation; a failed query counts as the opposite state and
        // so fails the check.
        EXPECT_EQ(win_query_fullscreen(shell.window()).value_or(!fullscreen), fullscreen);
        // The window manager applies the change later, so the size X reports is polled until it
        // matches the monitor or the saved size.
        EXPECT_TRUE(pump_until([&] {
            const Geometry now = x_geometry(shell.xid());
            return fullscreen ? now.width == monitor.width && now.height == monitor.height
                              : now.width == normal.width && now.height == normal.height;
        }, 10s));
    }
}

TEST(tray, choices_reach_the_menu_handlers) {
    STARTED_SHELL(shell);
    DesktopApp& app = shell.app;
    // The handler outlives the test: the application keeps it.
    auto tray_choices = std::make_shared<std::vector<std::string>>();
    auto menu = must(menu_new_menu(app, {must(menu_new_item(app, "tray_pick", "Tray Pick", std::nullopt)),
                                         must(menu_new_separator(app)),
                                         must(menu_new_item(app, "tray_quit", "Tray Quit", std::nullopt))}));
    auto tray = tray_create(app, menu, true, [tray_choices](const std::string& id) { tray_choices->push_back(id); });
    ASSERT_TRUE(tray) << tray.error().text;
    // The tray menu is not inside the main window, so every toplevel is searched.
    GtkMenuItem* pick = find_item_anywhere("Tray Pick");
    ASSERT_NE(pick, nullptr);
    shell.menu_choices.clear();
    // Both checks follow directly with no pumping, so the id must be delivered during the
    // activation call itself, to the tray's handler and to the shell's menu handler.
    gtk_menu_item_activate(pick);
    EXPECT_EQ(*tray_choices, std::vector<std::string>{"tray_pick"});
    EXPECT_EQ(shell.menu_choices, std::vector<std::string>{"tray_pick"});
}

}  // namespace
}  // namespace gtk_tests
