#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "layout.hpp"
#include "window_commands.hpp"
#include "workstation.hpp"

namespace velmorant {
namespace {

using namespace std::chrono_literals;
using testing::Workstation;

TEST(portal_view_size, rule_and_minimum) {
    struct Case { double w, h, s, width, height; };
    const Case cases[] = {
        {1800, 1125, 1.25, 1440, 852},
        {1440, 148, 1.0, 1440, 100},    // 148 − 48 is not greater than 100
        {1440, 149, 1.0, 1440, 101},
        {1440, 0, 1.0, 1440, 100},
        {0, 0, 0.0, NAN, 100},   // a height that is not a number becomes 100
    };
    for (const auto& c : cases) {
        auto size = portal_view_size(c.w, c.h, c.s);
        if (!std::isnan(c.width)) {
            EXPECT_DOUBLE_EQ(size.width, c.width);
        }
        EXPECT_DOUBLE_EQ(size.height, c.height) << c.h << " at " << c.s;
    }
}

TEST(layout_portal_views, follows_resizes_and_scale_changes) {
    Workstation ws;
    ws.driver().set_scale("main", 1.25);
    ws.driver().resize("main", {1800, 1125});
    for (auto label : {"delivery_view", "admin_view", "pay_view"}) {
        EXPECT_DOUBLE_EQ(ws.pane(label).size.width, 1440) << label;
        EXPECT_DOUBLE_EQ(ws.pane(label).size.height, 852) << label;
        EXPECT_DOUBLE_EQ(ws.pane(label).position.y, 48) << label;
    }
    ws.driver().set_scale("main", 1.0);   // the scale event alone lays out again
    EXPECT_DOUBLE_EQ(ws.pane("admin_view").size.width, 1800);
    EXPECT_DOUBLE_EQ(ws.pane("admin_view").size.height, 1077);
}

TEST(layout_portal_views, size_before_position_for_every_view_in_table_order) {
    Workstation ws;
    ws.driver().clear_events();
    layout_portal_views(ws.app());
    EXPECT_EQ(ws.ops({"size", "position"}),
              (std::vector<std::string>{"size delivery_view", "position delivery_view", "size admin_view",
                                        "position admin_view", "size pay_view", "position pay_view"}));
}

TEST(layout_portal_views, unreadable_client_size_changes_nothing) {
    Workstation ws;
    ws.driver().clear_events();
    ws.driver().fail("client_size");
    layout_portal_views(ws.app());
    EXPECT_TRUE(ws.ops({"size", "position"}).empty());
}

TEST(layout_portal_views, missing_view_is_skipped) {
    Workstation ws({"add_pane:pay_view"});
    ws.driver().clear_events();
    layout_portal_views(ws.app());
    EXPECT_EQ(ws.ops({"size"}), (std::vector<std::string>{"size delivery_view", "size admin_view"}));
}

TEST(handle_main_window_event, only_resize_and_scale_lay_out) {
    Workstation ws;
    ws.driver().clear_events();
    const shell::WindowEvent ignored[] = {
        shell::event::Moved{10, 20}, shell::event::CloseRequested{}, shell::event::Focused{true},
        shell::event::ThemeChanged{}, shell::event::DragDrop{}, shell::event::Destroyed{},
    };
    for (const auto& event : ignored) ws.driver().report("main", event);
    EXPECT_TRUE(ws.ops({"size", "position"}).empty());
    ws.driver().report("main", shell::event::Resized{{1440, 900}});
    EXPECT_FALSE(ws.ops({"size"}).empty());
}

// A layout from a helper thread reaches the main thread as one task: a
// resize cannot fall between its reading of the geometry and its writes.
TEST(layout_portal_views, from_a_helper_thread_is_one_main_thread_task) {
    Workstation ws;
    ws.driver().clear_events();
    std::atomic<bool> done{false};
    std::thread helper([app = ws.app(), &done] {
        layout_portal_views(app);
        done = true;
    });
    // Run the main thread's tasks one at a time until the helper's layout
    // has written its first size, then resize the window.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (ws.ops({"size"}).empty() && std::chrono::steady_clock::now() < deadline) ws.driver().pump_one(10ms);
    ws.driver().resize("main", {1000, 700});
    while (!done && std::chrono::steady_clock::now() < deadline) ws.driver().pump_one(10ms);
    helper.join();
    ws.driver().pump();
    for (const auto& row : portal_table) {
        EXPECT_EQ(ws.pane(row.view_label).size.width, 1000) << row.view_label;
        EXPECT_EQ(ws.pane(row.view_label).size.height, 652) << row.view_label;
    }
}

// The delayed layouts come from real helper threads through the main thread.
TEST(relayout, after_maximize_and_fullscreen) {
    Workstation ws;
    ws.driver().clear_events();
    const auto start = std::chrono::steady_clock::now();
    maximize_window(ws.app());
    toggle_fullscreen(ws.app());
    const auto delays = [&] {
        std::vector<double> found;
        for (const auto& event : ws.driver().events()) {
            if (event.op == "size" && event.target == "delivery_view") {
                found.push_back(std::chrono::duration<double, std::milli>(event.at - start).count());
            }
        }
        return found;
    };
    // However late a busy machine runs them, the three come, none before its time.
    const auto deadline = start + 20s;
    while (delays().size() < 3 && std::chrono::steady_clock::now() < deadline) ws.driver().pump_one(10ms);
    // Long enough for a fourth to show, were there one.
    ws.driver().run_for(300ms);
    const std::vector<double> seen = delays();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_GE(seen[0], 150);
    EXPECT_GE(seen[1], 250);
    EXPECT_GE(seen[2], 750);
    EXPECT_TRUE(ws.driver().window("main")->maximized);
    EXPECT_TRUE(ws.driver().window("main")->fullscreen);
}

TEST(auto_resize, scales_the_rectangle_after_the_handlers) {
    Workstation ws({}, false);
    auto window = shell::app_find_window(ws.app(), "main");
    shell::PaneSpec spec;
    spec.label = "loose";
    spec.url = "https://example.org/";
    spec.auto_resize = true;
    ASSERT_TRUE(shell::win_add_pane(*window, spec, {0, 48}, {1440, 852}));
    ws.driver().resize("main", {2880, 1800});
    EXPECT_DOUBLE_EQ(ws.pane("loose").size.width, 2880);
    EXPECT_DOUBLE_EQ(ws.pane("loose").size.height, 1704);
    EXPECT_DOUBLE_EQ(ws.pane("loose").position.y, 96);

    // A size the program sets renews the proportions.
    auto pane = shell::app_find_pane(ws.app(), "loose");
    ASSERT_TRUE(shell::pane_set_size(*pane, {1440, 900}));
    ws.driver().resize("main", {1440, 900});
    EXPECT_DOUBLE_EQ(ws.pane("loose").size.width, 720);
    EXPECT_DOUBLE_EQ(ws.pane("loose").size.height, 450);

    // The layout of the setup's handler stands after the scaling.
    Workstation full;
    full.driver().resize("main", {2000, 1000});
    EXPECT_DOUBLE_EQ(full.pane("pay_view").size.width, 2000);
    EXPECT_DOUBLE_EQ(full.pane("pay_view").size.height, 952);
    EXPECT_DOUBLE_EQ(full.pane("pay_view").position.y, 48);
}

}  // namespace
}  // namespace velmorant
