// Windows: shape, state changes as the window manager carries them out, the
// client area, and the close by the system.
#include "fixture.hpp"

#include "start.hpp"

namespace gtk_tests {
namespace {

using namespace std::chrono_literals;
using namespace shell;

constexpr int screen_width = 1920;
constexpr int screen_height = 1080;

bool on_screen_of_xvfb_test_size() {
    GdkScreen* screen = gdk_screen_get_default();
    GdkRectangle area{};
    gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_screen_get_display(screen)), &area);
    return area.width == screen_width && area.height == screen_height;
}

TEST(window, is_undecorated_titled_centred_with_its_icon) {
    if (!window_manager_running()) GTEST_SKIP() << "needs a window manager (openbox)";
    STARTED_SHELL(shell);
    const unsigned long xid = shell.xid();
    ASSERT_NE(xid, 0u);
    const std::string id = std::to_string(xid);

    // Motif hints: flags "decorations" (2), decorations none (0).
    EXPECT_NE(run("xprop -id " + id + " _MOTIF_WM_HINTS").find("= 0x2, 0x0"), std::string::npos);
    EXPECT_NE(run("xprop -id " + id + " _NET_WM_NAME").find("\"Driver Test Window\""),
              std::string::npos);
    // The default window icon's pixels, 32 x 32.
    EXPECT_NE(run("xprop -id " + id + " _NET_WM_ICON").find("Icon (32 x 32)"), std::string::npos);

    if (!on_screen_of_xvfb_test_size()) GTEST_SKIP() << "expects a 1920 x 1080 screen";
    const Geometry geometry = x_geometry(xid);
    // The declared size is the client area's; a menu bar (installed by an
    // earlier test, maybe) adds its height above it.
    auto client = win_client_size(shell.window());
    ASSERT_TRUE(client);
    EXPECT_EQ(client->height, 700u);
    const int bar_height = geometry.height - int(client->height);
    EXPECT_GE(bar_height, 0);
    EXPECT_EQ(geometry.width, 1000);
    EXPECT_EQ(geometry.height, 700 + bar_height);
    EXPECT_EQ(geometry.x, (screen_width - 1000) / 2);
    EXPECT_LE(std::abs(geometry.y - (screen_height - geometry.height) / 2), 1);
}

TEST(window, client_size_is_the_overlay_in_physical_pixels) {
    STARTED_SHELL(shell);
    GtkWindow* top = shell.toplevel();
    ASSERT_NE(top, nullptr);
    auto size = win_client_size(shell.window());
    auto scale = win_display_scale(shell.window());
    ASSERT_TRUE(size && scale);
    EXPECT_EQ(*scale, double(gtk_widget_get_scale_factor(GTK_WIDGET(top))));
    int width = 0;
    int height = 0;
    gtk_window_get_size(top, &width, &height);
    // The client area is the window less the menu bar, once there is one.
    int menu_bar = 0;
    GList* rows = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(top))));
    for (GList* it = rows; it; it = it->next) {
        if (GTK_IS_MENU_BAR(it->data)) menu_bar = gtk_widget_get_allocated_height(GTK_WIDGET(it->data));
    }
    g_list_free(rows);
    EXPECT_EQ(size->width, std::uint32_t(width * *scale));
    EXPECT_EQ(size->height, std::uint32_t((height - menu_bar) * *scale));
}

// Each step is requested on the main thread and queried at once (the state
// asked for, before the window manager confirms it), then the window itself
// is looked at.
struct StateStep {
    const char* name;
    std::function<Status(const DesktopWindow&)> request;
    bool maximized;
    bool fullscreen;
    bool covers_screen;
};

TEST(window, maximize_restore_and_full_screen_change_the_real_window) {
    if (!window_manager_running()) GTEST_SKIP() << "needs a window manager (openbox)";
    STARTED_SHELL(shell);
    const unsigned long xid = shell.xid();
    ASSERT_NE(xid, 0u);
    const Geometry normal = x_geometry(xid);
    ASSERT_GT(normal.width, 0);
    GdkRectangle monitor{};
    gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &monitor);

    const StateStep steps[] = {
        {"maximize", [](const DesktopWindow& w) { return win_maximize(w); }, true, false, true},
        {"unmaximize", [](const DesktopWindow& w) { return win_unmaximize(w); }, false, false, false},
        {"full screen", [](const DesktopWindow& w) { return win_set_fullscreen(w, true); }, false, true,
         true},
        {"leave full screen", [](const DesktopWindow& w) { return win_set_fullscreen(w, false); },
         false, false, false},
    };
    for (const StateStep& step : steps) {
        SCOPED_TRACE(step.name);
        shell.events.clear();
        ASSERT_TRUE(step.request(shell.window()));
        EXPECT_EQ(win_query_maximized(shell.window()).value_or(!step.maximized), step.maximized);
        EXPECT_EQ(win_query_fullscreen(shell.window()).value_or(!step.fullscreen), step.fullscreen);

        const bool reached = pump_until([&] {
            const Geometry now = x_geometry(xid);
            return step.covers_screen ? now.width == monitor.width && now.height == monitor.height
                                      : now.width == normal.width && now.height == normal.height &&
                                            now.x == normal.x && now.y == normal.y;
        }, 10s);
        EXPECT_TRUE(reached) << "xwininfo: " << x_geometry(xid).width << " x " << x_geometry(xid).height;
        // Confirmed by the window manager, the state still reads the same.
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(shell.toplevel()));
        EXPECT_TRUE(pump_until([&] {
            const GdkWindowState state = gdk_window_get_state(gdk);
            return bool(state & GDK_WINDOW_STATE_MAXIMIZED) == step.maximized &&
                   bool(state & GDK_WINDOW_STATE_FULLSCREEN) == step.fullscreen;
        }, 10s)) << "the window manager did not confirm the state";
        // The state's own event, queued as the state changed, reaches the window.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        EXPECT_EQ(win_query_maximized(shell.window()).value_or(!step.maximized), step.maximized);
        EXPECT_EQ(win_query_fullscreen(shell.window()).value_or(!step.fullscreen), step.fullscreen);

        // The client area followed, and the program heard of it.
        auto size = win_client_size(shell.window());
        ASSERT_TRUE(size);
        EXPECT_EQ(int(size->width), x_geometry(xid).width);
        bool resized = false;
        for (const WindowEvent& event : shell.events) {
            if (auto* r = std::get_if<event::Resized>(&event)) resized = r->size.width == size->width;
        }
        EXPECT_TRUE(resized);
    }
}

// As the launcher's bar does on a primary-button press: the window manager
// takes the drag over and the window follows the pointer until the release.
// A second request for the same press changes nothing, and a request that
// comes after the release starts no move (which would wait for the next
// press and take it over).
TEST(window, begin_drag_moves_the_window_with_the_pointer_once_per_press) {
    if (!window_manager_running()) GTEST_SKIP() << "needs a window manager (openbox)";
    STARTED_SHELL(shell);
    const unsigned long xid = shell.xid();
    ASSERT_NE(xid, 0u);
    const Geometry start = x_geometry(xid);
    run("xdotool windowactivate --sync " + std::to_string(xid) + " 2>/dev/null");

    struct Press {
        const char* name;
        int requests;          // begin_drag calls while the button is held
        bool release_first;    // the button is up before the pointer moves
        int dx, dy;            // the window's expected move
    };
    const Press presses[] = {
        {"one request, then the pointer moves", 1, false, 120, 80},
        {"two requests for the same press", 2, false, 120, 80},
        {"a click: released before the pointer moves", 1, true, 0, 0},
        {"a request after the release", 0, true, 0, 0},
    };
    const auto presses_seen = [&shell] {
        auto seen = shell.ask_local("presses", "report('presses', window.__presses);");
        return seen ? seen->get<int>() : -1;
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(press.name);
        const Geometry before = x_geometry(xid);
        const int pressed = presses_seen();
        // On the window's own view, under the menu bar that an earlier test may have installed.
        const int menu_bar = before.height - int(win_client_size(shell.window()).value_or(PhysicalSize{}).height);
        run("xdotool mousemove " + std::to_string(before.x + 200) + " " + std::to_string(before.y + menu_bar + 20) +
            " mousedown 1");
        // The request comes after the press reached the page, as a page's own does.
        ASSERT_TRUE(pump_until([&] { return presses_seen() > pressed; }, 10s));
        for (int i = 0; i < press.requests; ++i) ASSERT_TRUE(win_begin_drag(shell.window()));
        pump_for(200ms);
        if (press.release_first) {
            run("xdotool mouseup 1");
            pump_for(200ms);
            if (press.requests == 0) {
                ASSERT_TRUE(win_begin_drag(shell.window()));
            }
            pump_for(100ms);
        }
        run("xdotool mousemove_relative -- 60 40");
        pump_for(200ms);
        run("xdotool mousemove_relative -- 60 40");
        const bool reached = pump_until([&] {
            const Geometry now = x_geometry(xid);
            return now.x == before.x + press.dx && now.y == before.y + press.dy;
        }, 5s);
        // Long enough for a move that should not happen to show.
        pump_for(300ms);
        if (!press.release_first) run("xdotool mouseup 1");
        pump_for(200ms);
        // After the release the pointer moves the window no more.
        run("xdotool mousemove_relative -- 30 30");
        pump_for(300ms);
        const Geometry end = x_geometry(xid);
        EXPECT_TRUE(reached) << "now at " << end.x << ", " << end.y << " from " << before.x << ", " << before.y;
        EXPECT_EQ(end.x, before.x + press.dx);
        EXPECT_EQ(end.y, before.y + press.dy);
        EXPECT_EQ(end.width, before.width);
    }
    // Back where it was, for the other tests.
    gtk_window_move(shell.toplevel(), start.x, start.y);
    pump_until([&] { return x_geometry(xid).x == start.x && x_geometry(xid).y == start.y; }, 5s);
}

TEST(window, queries_and_requests_of_a_missing_window_fail) {
    STARTED_SHELL(shell);
    const DesktopWindow missing{shell.app, "no-such-window"};
    EXPECT_EQ(win_query_maximized(missing).error().text, "window not found");
    EXPECT_EQ(shell.core().driver->maximize("no-such-window").error().text, "window not found");
    EXPECT_EQ(shell.core().driver->pane_show("no-such-view").error().text, "web view not found");
}

// A second application of its own, so that closing its only window ends it
// while the shared one goes on.
TEST(window, a_close_by_the_system_ends_the_application_with_code_0) {
    DesktopApp app = app_create();
    ApplicationContext context;
    context.config.identifier = "com.example.gtk-driver-tests.close";
    WindowDefinition definition;
    definition.label = "lonely";
    definition.title = "Lonely Window";
    definition.url = "about:blank";
    context.config.windows = {definition};
    auto& core = *app.core();
    ASSERT_TRUE(detail::core_build(core, std::move(context)));
    ASSERT_TRUE(detail::core_ready(core));
    std::vector<std::string> seen;
    win_subscribe_events(DesktopWindow{app, "lonely"}, [&seen](const WindowEvent& event) {
        if (std::holds_alternative<event::CloseRequested>(event)) seen.push_back("close requested");
        if (std::holds_alternative<event::Destroyed>(event)) seen.push_back("destroyed");
    });

    GtkWindow* lonely = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it; it = it->next) {
        const char* title = gtk_window_get_title(GTK_WINDOW(it->data));
        if (title && std::string_view(title) == "Lonely Window") lonely = GTK_WINDOW(it->data);
    }
    g_list_free(windows);
    ASSERT_NE(lonely, nullptr);

    gtk_window_close(lonely);   // as the window manager's close does: a delete event
    ASSERT_TRUE(pump_until([&] { return seen.size() == 2; }, 5s));
    EXPECT_EQ(seen, (std::vector<std::string>{"close requested", "destroyed"}));
    EXPECT_FALSE(core.driver->has_window("lonely"));
    // The quit came first, so the loop ends at once with its code.
    EXPECT_EQ(core.driver->run_loop(), 0);
    STARTED_SHELL(shell);
    EXPECT_TRUE(shell.core().driver->has_window("main"));
}

}  // namespace
}  // namespace gtk_tests
