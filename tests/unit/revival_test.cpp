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

// Another scheme on the portal's host: no page of the portal.
std::string downgraded(std::string url) {
    const auto colon = url.find(':');
    return (url.substr(0, colon) == "https" ? "http" : "https") + url.substr(colon);
}

// Reload runs the page script in a document of the portal's own. A view
// that holds none loads again what it failed to show when that was its
// portal's own page, and its base URL in any other case.
TEST(reload_portal, retries_the_failed_own_page_else_loads_the_base_url) {
    const std::string deep = own_page("admin_view", "orders?x=1#top");
    struct Case {
        std::string what;
        std::optional<std::string> document;
        std::optional<std::string> failed;   // a load of this URL failed after the document
        std::string fault;
        std::optional<std::string> loads;    // nothing: the page script runs
    };
    const Case cases[] = {
        {"own page", deep, std::nullopt, "", std::nullopt},
        {"a deep page failed", deep, own_page("admin_view", "stock/7?q=1"), "", own_page("admin_view", "stock/7?q=1")},
        {"the first load failed", std::nullopt, base("admin_view"), "", base("admin_view")},
        {"failed, and what is unknown", std::nullopt, std::nullopt, "", base("admin_view")},
        {"failed, unreadable", deep, deep, "failed_load:admin_view", base("admin_view")},
        {"a failed foreign page", deep, "https://elsewhere.example/x", "", base("admin_view")},
        {"a failed page in another scheme", deep, downgraded(deep), "", base("admin_view")},
        {"a sibling's host", own_page("pay_view", ""), std::nullopt, "", base("admin_view")},
        {"no URL at all", "about:blank", std::nullopt, "", base("admin_view")},
        {"document unreadable", std::nullopt, deep, "document:admin_view", std::nullopt},
    };
    for (const auto& c : cases) {
        Workstation ws;
        ws.driver().set_document("admin_view", c.document);
        if (c.failed) ws.driver().fail_load("admin_view", *c.failed);
        if (!c.fault.empty()) ws.driver().fail(c.fault);
        ws.driver().clear_events();
        reload_portal(ws.app(), "admin");
        if (c.loads) {
            EXPECT_EQ(ws.ops({"load", "script"}), std::vector<std::string>{"load admin_view"}) << c.what;
            EXPECT_EQ(ws.pane("admin_view").url, *c.loads) << c.what;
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
// the view once more; Reload then loads the page again.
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

    // Reload tries the page again, as the page's own link does.
    ws.driver().clear_events();
    reload_portal(ws.app(), "delivery");
    EXPECT_EQ(ws.ops({"load", "script"}), std::vector<std::string>{"load delivery_view"});
    EXPECT_EQ(ws.pane("delivery_view").url, page);
}

TEST(revival_url, own_site_only_whatever_the_port_or_path) {
    EXPECT_EQ(revival_url("pay_view", own_page("pay_view", "x/y?z#w")), own_page("pay_view", "x/y?z#w"));
    for (const std::string& other : {std::string(), std::string("not a url"), own_page("admin_view", "x"),
                                     downgraded(own_page("pay_view", "x"))}) {
        EXPECT_EQ(revival_url("pay_view", other), base("pay_view")) << other;
    }
    EXPECT_FALSE(is_own_document("main", base("delivery_view")));
}

}  // namespace
}  // namespace velmorant
