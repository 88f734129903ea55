/*
 * Checks print_portal on a headless Workstation: each case switches to a portal, prints a named or
 * empty portal name, and then reads the driver's per-pane print counts, visibility and the active
 * portal. Other tests cover a call from another thread and dropped failures.
 */
#include <gtest/gtest.h>

#include <thread>

#include "printing.hpp"
#include "switching.hpp"
#include "menus.hpp"
#include "workstation.hpp"

namespace velmorant {
namespace {

using testing::Workstation;

TEST(print_portal, prints_the_resolved_view_without_showing_it) {
    // The active field is the portal switched to first, portal is the name given to print_portal,
    // and printed is the only view expected to print.
    struct Case { std::string active; std::string portal; std::string printed; };
    // An empty name prints the active portal's view. A name that is no key, such as "PAY" or an
    // active "shop", prints delivery_view.
    const Case cases[] = {
        {"delivery", "pay", "pay_view"}, {"admin", "", "admin_view"}, {"delivery", "PAY", "delivery_view"},
        {"shop", "", "delivery_view"},
    };
    for (const auto& c : cases) {
        Workstation ws;
        switch_portal(ws.app(), c.active);
        const auto shown = ws.driver().pane("delivery_view")->visible;
        print_portal(ws.app(), c.portal);
        // Every table row is checked, so a print landing on the wrong view shows up as a count of
        // 1 where 0 was expected.
        for (const auto& row : portal_table) {
            EXPECT_EQ(ws.pane(row.view_label).prints, row.view_label == c.printed ? 1 : 0)
                << c.active << "/" << c.portal << " " << row.view_label;
        }
        EXPECT_EQ(ws.driver().pane("delivery_view")->visible, shown) << "printing changes no visibility";
        EXPECT_EQ(ws.active(), c.active);
    }
}

TEST(print_portal, from_another_thread_the_label_is_fixed_at_the_call) {
    Workstation ws;
    switch_portal(ws.app(), "pay");
    std::thread caller([&] { print_portal(ws.app(), ""); });
    caller.join();   // returned before anything was printed
    EXPECT_EQ(ws.pane("pay_view").prints, 0);
    switch_portal(ws.app(), "admin");
    // Pumping runs the queued print, which still goes to pay_view even though admin is active now.
    ws.driver().pump();
    EXPECT_EQ(ws.pane("pay_view").prints, 1);
    EXPECT_EQ(ws.pane("admin_view").prints, 0);
}

TEST(print_portal, failures_are_dropped) {
    Workstation ws;
    ws.driver().fail("print:delivery_view");
    print_portal(ws.app(), "delivery");
    EXPECT_EQ(ws.pane("delivery_view").prints, 0);
    // The add_pane fault leaves pay_view uncreated.
    Workstation partial({"add_pane:pay_view"});
    print_portal(partial.app(), "pay");   // no such view: nothing happens
    EXPECT_EQ(partial.pane("delivery_view").prints, 0);
}

}  // namespace
}  // namespace velmorant
