#include <gtest/gtest.h>

#include "page_scripts.hpp"
#include "revival.hpp"
#include "switching.hpp"
#include "workstation.hpp"

namespace velmorant {
namespace {

using testing::Workstation;

std::string base(std::string_view label) {
    for (const auto& row : portal_table) {
        if (row.view_label == label) return std::string(row.base_url().serialisation());
    }
    return {};
}

std::string own_page(std::string_view label, std::string_view path) {
    return std::string(base(label)) + std::string(path);
}

// Reload runs the page script in a document of the portal's own, and loads
// the portal anew in any other case.
TEST(reload_portal, loads_the_base_url_when_the_view_holds_no_document_of_its_portal) {
    struct Case { std::string what; std::optional<std::string> document; bool fault; bool loads; };
    const Case cases[] = {
        {"own page", own_page("admin_view", "orders?x=1#top"), false, false},
        {"first load failed", std::nullopt, false, true},
        {"a sibling's host", own_page("pay_view", ""), false, true},
        {"no URL at all", "about:blank", false, true},
        {"unreadable", std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        Workstation ws;
        ws.driver().set_document("admin_view", c.document);
        if (c.fault) ws.driver().fail("document:admin_view");
        ws.driver().clear_events();
        reload_portal(ws.app(), "admin");
        if (c.loads) {
            EXPECT_EQ(ws.ops({"load", "script"}), std::vector<std::string>{"load admin_view"}) << c.what;
            EXPECT_EQ(ws.pane("admin_view").url, base("admin_view")) << c.what;
        } else {
            EXPECT_EQ(ws.pane("admin_view").scripts, std::vector<std::string>{std::string(reload_script)}) << c.what;
            EXPECT_TRUE(ws.ops({"load"}).empty()) << c.what;
        }
        EXPECT_EQ(ws.active(), "delivery") << c.what;
        EXPECT_FALSE(ws.pane("admin_view").visible) << c.what;
    }
}

TEST(revival, each_portal_goes_back_to_its_own_last_document_or_its_base) {
    Workstation ws;
    switch_portal(ws.app(), "pay");
    const std::string orders = own_page("delivery_view", "orders#today");
    ASSERT_TRUE(ws.driver().navigate("delivery_view", orders));
    // A foreign document (one the filter let through, say) is not revived.
    ws.driver().set_document("admin_view", "https://elsewhere.example/");
    ws.driver().clear_events();
    for (const auto& row : portal_table) ws.driver().end_web_process(row.view_label);

    EXPECT_EQ(ws.pane("delivery_view").url, orders);
    EXPECT_EQ(ws.pane("admin_view").url, base("admin_view"));
    EXPECT_EQ(ws.pane("pay_view").url, base("pay_view"));
    EXPECT_EQ(ws.ops({"load"}).size(), 3u);
    // Nothing of the program's own state moved.
    EXPECT_EQ(ws.active(), "pay");
    EXPECT_TRUE(ws.pane("pay_view").visible);
    EXPECT_FALSE(ws.pane("delivery_view").visible);
    EXPECT_TRUE(ws.ops({"show", "hide", "size", "script"}).empty());
}

TEST(revival, the_launcher_goes_back_to_its_start_page) {
    Workstation ws;
    const std::string start = ws.pane("main").url;
    ws.driver().set_document("main", start + "#somewhere");
    ws.driver().end_web_process("main");
    EXPECT_EQ(ws.pane("main").url, start);
    EXPECT_EQ(ws.pane("main").document, start);
}

// The third end within a minute shows the shell's page instead of loading
// the view once more; Reload then loads the portal again.
TEST(revival, repeated_ends_stop_at_a_page_naming_the_address) {
    Workstation ws;
    const std::string page = own_page("delivery_view", "a?q=<b>&r=\"1\"");
    ws.driver().set_document("delivery_view", page);
    for (int i = 0; i < 3; ++i) ws.driver().end_web_process("delivery_view");
    EXPECT_EQ(ws.ops({"load", "error_page"}),
              (std::vector<std::string>{"load delivery_view", "load delivery_view", "error_page delivery_view"}));
    const auto shown = ws.pane("delivery_view");
    EXPECT_FALSE(shown.document.has_value());
    EXPECT_NE(shown.error_page.find("a?q=&lt;b&gt;&amp;r=&quot;1&quot;"), std::string::npos) << shown.error_page;
    EXPECT_EQ(shown.error_page.find("<b>&"), std::string::npos) << "the address is escaped";
    // Other views keep their own count.
    ws.driver().end_web_process("admin_view");
    EXPECT_EQ(ws.ops({"load", "error_page"}).back(), "load admin_view");

    ws.driver().clear_events();
    reload_portal(ws.app(), "delivery");
    EXPECT_EQ(ws.ops({"load", "script"}), std::vector<std::string>{"load delivery_view"});
    EXPECT_EQ(ws.pane("delivery_view").url, base("delivery_view"));
}

TEST(revival_url, own_host_only_whatever_the_scheme_port_or_path) {
    EXPECT_EQ(revival_url("pay_view", own_page("pay_view", "x/y?z#w")), own_page("pay_view", "x/y?z#w"));
    for (const std::string& other : {std::string(), std::string("not a url"), own_page("admin_view", "x")}) {
        EXPECT_EQ(revival_url("pay_view", other), base("pay_view")) << other;
    }
    EXPECT_FALSE(is_own_document("main", base("delivery_view")));
}

}  // namespace
}  // namespace velmorant
