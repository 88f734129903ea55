/*
 * Checks the window commands on the headless driver: maximize and fullscreen toggles, minimize,
 * drag, close and the version, including an unreadable state and a missing main window. The
 * layouts that follow maximize and fullscreen run later, so tests advance the driver clock with
 * run_for and count delivery_view size events.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "window_commands.hpp"
#include "workstation.hpp"

namespace velmorant {
namespace {

using namespace std::chrono_literals;
using testing::Workstation;

int layouts_of_delivery(Workstation& ws) {
    int count = 0;
    // Each "size" event on delivery_view counts as one layout.
    for (const auto& event : ws.driver().events()) count += event.op == "size" && event.target == "delivery_view";
    return count;
}

TEST(maximize_window, toggles_and_always_relays_out) {
    Workstation ws;
    maximize_window(ws.app());
    EXPECT_TRUE(is_maximized(ws.app()));
    maximize_window(ws.app());
    EXPECT_FALSE(is_maximized(ws.app()));

    // This lets the pending layouts finish before the events are cleared, so only the next call's
    // layout is counted.
    ws.driver().run_for(400ms);   // the layouts of the two calls above
    ws.driver().fail("is_maximized");
    ws.driver().clear_events();
    maximize_window(ws.app());
    EXPECT_TRUE(ws.ops({"maximize", "unmaximize"}).empty()) << "no request when the state is unreadable";
    ws.driver().run_for(400ms);
    EXPECT_EQ(layouts_of_delivery(ws), 1) << "but the views are still laid out again";
    EXPECT_FALSE(is_maximized(ws.app())) << "unreadable reads as false";
}

TEST(toggle_fullscreen, does_nothing_when_the_state_is_unreadable) {
    Workstation ws;
    toggle_fullscreen(ws.app());
    EXPECT_TRUE(is_fullscreen(ws.app())) << "the new state right after the toggle";
    toggle_fullscreen(ws.app());
    EXPECT_FALSE(is_fullscreen(ws.app()));
    ws.driver().run_for(900ms);
    // Each toggle starts its own thread, and both threads finish their two layouts within 900 ms.
    EXPECT_EQ(layouts_of_delivery(ws), 4) << "two threads, two layouts each";

    ws.driver().fail("is_fullscreen");
    ws.driver().clear_events();
    toggle_fullscreen(ws.app());
    ws.driver().run_for(900ms);
    EXPECT_TRUE(ws.ops({"set_fullscreen"}).empty());
    EXPECT_EQ(layouts_of_delivery(ws), 0) << "and no thread";
}

TEST(window_commands, without_window_main) {
    // With no main window, every command does nothing, the state reads as false, and close still
    // quits with code 0.
    Workstation ws({"create_window"}, false);
    maximize_window(ws.app());
    toggle_fullscreen(ws.app());
    minimize_window(ws.app());
    start_drag(ws.app());
    EXPECT_FALSE(is_maximized(ws.app()));
    EXPECT_FALSE(is_fullscreen(ws.app()));
    ws.driver().run_for(300ms);
    EXPECT_TRUE(ws.driver().events().empty()) << "nothing happens and no thread runs";
    close_window(ws.app());
    EXPECT_EQ(ws.driver().quit_code(), 0);
}

TEST(window_commands, minimize_drag_and_version) {
    Workstation ws;
    minimize_window(ws.app());
    start_drag(ws.app());
    EXPECT_TRUE(ws.driver().window("main")->minimized);
    EXPECT_EQ(ws.driver().window("main")->drags, 1);
    EXPECT_EQ(get_app_version(), "1.0.0");
    // A failing drag leaves the drag count at 1 and raises nothing.
    ws.driver().fail("begin_drag");
    start_drag(ws.app());   // the error is dropped
    EXPECT_EQ(ws.driver().window("main")->drags, 1);
}

}  // namespace
}  // namespace velmorant
