/*
 * Checks the page script texts and the portal commands built on them: switching, reloading, order
 * pasting, product editing and the ecosystem broadcasts. Each test drives a fresh Workstation and
 * reads back the ordered driver events via ops, the scripts each pane received, and the active
 * portal state. The switch tests pin one step order per view and show that a failed step or a
 * missing view is skipped while later steps still run.
 */
#include <gtest/gtest.h>

#include "page_scripts.hpp"
#include "switching.hpp"
#include "workstation.hpp"

namespace velmorant {
namespace {

using testing::Workstation;

// The fixed scripts are checked by length only, while the templates are checked by their full
// text.
TEST(page_scripts, fixed_texts_and_templates) {
    EXPECT_EQ(activation_script.size(), 204u);
    EXPECT_EQ(logout_script.size(), 93u);
    EXPECT_EQ(reload_script.size(), 25u);
    EXPECT_EQ(tab_highlight_script("pay"), "if (window.setActiveTabUi) { window.setActiveTabUi(\"pay\"); }");
    // The text is embedded as a quoted string, so its quote and newline come out escaped.
    EXPECT_EQ(auto_paste_script("a\"b\n"),
              "window.postMessage({ type: 'VELMORANT_AUTO_PASTE_ORDER', text: \"a\\\"b\\n\" }, '*');");
    EXPECT_EQ(product_edit_script("u#x"),
              "if (typeof window.navigateToProductEdit === 'function') { window.navigateToProductEdit(\"u#x\"); } "
              "else { var raw = \"u#x\"; var h = raw.indexOf('#') !== -1 ? raw.split('#')[1] : raw; "
              "window.location.hash = h; if (typeof window.handleHash === 'function') window.handleHash(); }");
    // The JSON argument is written with its keys sorted: {"b":1,"a":[…]} becomes {"a":[…],"b":1}.
    EXPECT_EQ(auth_sync_script("t", shell::Json::parse(R"({"b":1,"a":[true,null]})"), "c"),
              "if (typeof window.receiveEcosystemSync === 'function') { window.receiveEcosystemSync(\"t\", "
              "{\"a\":[true,null],\"b\":1}, \"c\"); }");
    // An empty Json is written as null.
    EXPECT_NE(auth_sync_script("t", shell::Json(), "c").find("(\"t\", null, \"c\")"), std::string::npos);
}

TEST(switch_portal, hides_others_shows_focuses_activates_then_marks_the_tab) {
    Workstation ws;
    // The setup's events are dropped so only the switch's steps are compared.
    ws.driver().clear_events();
    switch_portal(ws.app(), "admin");
    // The views are handled one at a time: delivery hidden, then admin shown, focused and
    // activated, then pay hidden. The tab highlight in the launcher comes last.
    EXPECT_EQ(ws.ops({"hide", "show", "focus", "script"}),
              (std::vector<std::string>{"hide delivery_view", "show admin_view", "focus admin_view",
                                        "script admin_view", "hide pay_view", "script main"}));
    EXPECT_EQ(ws.pane("admin_view").scripts.back(), activation_script);
    EXPECT_EQ(ws.pane("main").scripts.back(), tab_highlight_script("admin"));
    EXPECT_EQ(ws.active(), "admin");
    EXPECT_EQ(ws.driver().focused_pane(), "admin_view");
    // Two layouts, one before and one after the visibility changes.
    auto all = ws.ops({"size", "hide", "show"});
    // The first layout starts at the delivery view and the second ends at the pay view, so
    // admin_view is sized twice.
    EXPECT_EQ(all.front(), "size delivery_view");
    EXPECT_EQ(all.back(), "size pay_view");
    EXPECT_EQ(std::count(all.begin(), all.end(), "size admin_view"), 2);
}

TEST(switch_portal, names_that_are_no_portal_key) {
    struct Case { std::string name; std::string shown; };
    // For a name that is no key, the delivery view stays shown. The name itself, quotes, backslash
    // and newline included, is still stored and passed to the tab highlight.
    const Case cases[] = {{"Pay", "delivery_view"}, {"", "delivery_view"}, {"it's \"q\" \\ \n", "delivery_view"},
                          {"pay", "pay_view"}};
    for (const auto& c : cases) {
        Workstation ws;
        switch_portal(ws.app(), c.name);
        EXPECT_EQ(ws.active(), c.name);
        for (const auto& row : portal_table) {
            EXPECT_EQ(ws.pane(row.view_label).visible, row.view_label == c.shown) << c.name << " " << row.view_label;
        }
        EXPECT_EQ(ws.pane("main").scripts.back(), tab_highlight_script(c.name));
        // Reloading with an empty name then reloads the view the name leads to.
        reload_portal(ws.app(), "");
        EXPECT_EQ(ws.pane(c.shown).scripts.back(), reload_script) << c.name;
    }
}

TEST(switch_portal, again_to_the_shown_portal_still_activates) {
    Workstation ws;
    switch_portal(ws.app(), "delivery");
    // The second call changes no visibility but still runs the activation script, giving two in
    // all.
    switch_portal(ws.app(), "delivery");
    const auto scripts = ws.pane("delivery_view").scripts;
    EXPECT_EQ(std::count(scripts.begin(), scripts.end(), std::string(activation_script)), 2);
}

// A step that fails is dropped and every later step still runs.
TEST(switch_portal, each_step_still_runs_after_a_failed_one) {
    const std::vector<std::string> steps{"hide delivery_view", "show admin_view", "focus admin_view",
                                         "script admin_view", "hide pay_view", "script main"};
    for (const auto& failing : steps) {
        Workstation ws;
        const auto space = failing.find(' ');
        // A step such as "focus admin_view" becomes the fault name "focus:admin_view".
        ws.driver().fail(failing.substr(0, space) + ":" + failing.substr(space + 1));
        ws.driver().clear_events();
        switch_portal(ws.app(), "admin");
        auto expected = steps;
        // Only the failed step drops out, and the others keep their order.
        std::erase(expected, failing);
        EXPECT_EQ(ws.ops({"hide", "show", "focus", "script"}), expected) << failing << " fails";
        // The second layout follows the visibility steps all the same.
        EXPECT_EQ(ws.ops({"size", "hide", "show"}).back(), "size pay_view") << failing << " fails";
        EXPECT_EQ(ws.active(), "admin");
    }
}

TEST(switch_portal, missing_views_are_skipped) {
    Workstation ws({"add_pane:admin_view"});   // only delivery_view exists
    switch_portal(ws.app(), "admin");
    // The delivery view is still hidden even though the view to show is absent.
    EXPECT_FALSE(ws.pane("delivery_view").visible);
    EXPECT_EQ(ws.active(), "admin");
    EXPECT_EQ(ws.pane("main").scripts.back(), tab_highlight_script("admin"));
}

TEST(reload_portal, reloads_the_named_view_unseen) {
    Workstation ws;
    // The reload script runs in admin_view without showing it or changing the active portal.
    reload_portal(ws.app(), "admin");
    EXPECT_EQ(ws.pane("admin_view").scripts, std::vector<std::string>{std::string(reload_script)});
    EXPECT_TRUE(ws.pane("delivery_view").visible);
    EXPECT_FALSE(ws.pane("admin_view").visible);
    EXPECT_EQ(ws.active(), "delivery");
}

TEST(insert_order, activates_delivery_before_posting_the_text) {
    Workstation ws;
    switch_portal(ws.app(), "pay");
    // The text carries a newline and quotes to check they reach the paste script intact.
    insert_order(ws.app(), "Order for 01712345678\nRoad 5, \"Dhaka\"");
    auto scripts = ws.pane("delivery_view").scripts;
    ASSERT_GE(scripts.size(), 2u);
    // Switching to delivery comes first, so the activation script sits just before the paste
    // script.
    EXPECT_EQ(scripts[scripts.size() - 2], activation_script);
    EXPECT_EQ(scripts.back(), auto_paste_script("Order for 01712345678\nRoad 5, \"Dhaka\""));
    EXPECT_TRUE(ws.pane("delivery_view").visible);
    EXPECT_EQ(ws.pane("main").scripts.back(), tab_highlight_script("delivery"));
}

TEST(open_admin_product_edit, switches_then_hands_the_url_over) {
    Workstation ws;
    // The URL is handed over whole, with both '#' marks in it.
    open_admin_product_edit(ws.app(), "https://admin.example/x#product-edit#7");
    EXPECT_TRUE(ws.pane("admin_view").visible);
    EXPECT_EQ(ws.pane("admin_view").scripts.back(), product_edit_script("https://admin.example/x#product-edit#7"));
}

TEST(broadcasts, reach_every_existing_view_without_switching) {
    Workstation ws;
    // The expected object below lists its keys in another order, which still matches once the keys
    // are sorted.
    broadcast_ecosystem_auth(ws.app(), "tok", shell::Json::parse(R"({"b":2,"a":1})"), "csrf");
    broadcast_ecosystem_logout(ws.app());
    for (const auto& row : portal_table) {
        EXPECT_EQ(ws.pane(row.view_label).scripts,
                  (std::vector<std::string>{auth_sync_script("tok", shell::Json::parse(R"({"a":1,"b":2})"), "csrf"),
                                            std::string(logout_script)}))
            << row.view_label;
    }
    EXPECT_TRUE(ws.pane("delivery_view").visible);
    EXPECT_EQ(ws.active(), "delivery");

    // With pay_view never created, the remaining views still get the logout script.
    Workstation partial({"add_pane:pay_view"});
    broadcast_ecosystem_logout(partial.app());
    EXPECT_EQ(partial.pane("admin_view").scripts, std::vector<std::string>{std::string(logout_script)});
}

}  // namespace
}  // namespace velmorant
