/*
 * Checks the portal table and the helpers built on it. These cover the mapping from portal names
 * to view labels, the entry texts' byte lengths and first characters, and the base URL settings,
 * whose hosts the navigation tests compare. They also cover how an empty name resolves to the
 * active portal, and that ActivePortal reads never return a mix of two stores when threads race.
 */
#include <gtest/gtest.h>

#include "menus.hpp"
#include "portal_model.hpp"
#include "switching.hpp"
#include "workstation.hpp"

namespace velmorant {
namespace {

TEST(portal_view_label, is_exact_and_case_sensitive) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"pay", "pay_view"},          {"admin", "admin_view"},     {"delivery", "delivery_view"},
        {"", "delivery_view"},        {"Pay", "delivery_view"},    {"pay ", "delivery_view"},
        {"payments", "delivery_view"}, {"ADMIN", "delivery_view"}, {" admin", "delivery_view"},
    };
    // Only an exact match maps to a portal's view; any difference in case or spacing falls back to
    // delivery_view.
    for (auto [name, label] : cases) EXPECT_EQ(portal_view_label(name), label) << '"' << name << '"';
}

TEST(portal_table, texts_and_order) {
    // The order is delivery, admin, pay, the same order the layout tests expect views to be sized
    // in.
    ASSERT_EQ(portal_table.size(), 3u);
    EXPECT_EQ(portal_table[0].key, "delivery");
    EXPECT_EQ(portal_table[1].key, "admin");
    EXPECT_EQ(portal_table[2].key, "pay");
    // These are byte lengths of the UTF-8 text, and each one includes the four-byte first
    // character checked below.
    EXPECT_EQ(portal_table[0].text.size(), 26u);
    EXPECT_EQ(portal_table[1].text.size(), 27u);
    EXPECT_EQ(portal_table[2].text.size(), 18u);
    EXPECT_EQ(portal_table[0].text.substr(0, 4), "\xF0\x9F\x9A\x9A");   // U+1F69A
    EXPECT_EQ(portal_table[1].text.substr(0, 4), "\xF0\x9F\x91\x91");   // U+1F451
    EXPECT_EQ(portal_table[2].text.substr(0, 4), "\xF0\x9F\x92\xB3");   // U+1F4B3
    EXPECT_EQ(print_entry_text.size(), 26u);
    EXPECT_EQ(reload_entry_text.size(), 22u);
}

TEST(base_url_settings, derive_url_serialisation_and_host) {
    for (const auto& row : portal_table) {
        const BaseUrlSetting& setting = row.base_url();
        ASSERT_NE(setting.url(), nullptr) << setting.name;
        // Each serialisation ends in '/', and each host holds no port, so hosts compare without
        // ports, as the navigation tests need.
        EXPECT_EQ(setting.serialisation().back(), '/') << setting.name;
        EXPECT_FALSE(setting.host().empty());
        EXPECT_EQ(setting.host().find(':'), std::string_view::npos) << "no port in the host";
    }
    EXPECT_NE(delivery_base_url().host(), admin_base_url().host());
    EXPECT_NE(admin_base_url().host(), pay_base_url().host());
}

TEST(resolve_portal_name, empty_means_the_active_portal) {
    testing::Workstation ws;
    EXPECT_EQ(resolve_portal_name(ws.app(), ""), "delivery") << "at start";
    // A non-empty name comes back as given, even an unknown one such as "shop". switch_portal
    // stores names as given, case included, and storing "" makes an empty name resolve to "".
    EXPECT_EQ(resolve_portal_name(ws.app(), "shop"), "shop");
    switch_portal(ws.app(), "Admin");
    EXPECT_EQ(ws.active(), "Admin");
    EXPECT_EQ(resolve_portal_name(ws.app(), ""), "Admin");
    switch_portal(ws.app(), "");
    EXPECT_EQ(resolve_portal_name(ws.app(), ""), "");
    EXPECT_EQ(resolve_portal_name(ws.app(), "pay"), "pay");
}

TEST(resolve_portal_name, without_registered_state_is_delivery) {
    shell::DesktopApp bare = shell::app_create();
    // An app with no ActivePortal state registered falls back to "delivery".
    EXPECT_EQ(resolve_portal_name(bare, ""), "delivery");
}

TEST(active_portal, concurrent_stores_and_reads_stay_whole) {
    ActivePortal active("delivery");
    std::vector<std::thread> threads;
    std::atomic<bool> torn{false};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // The two values differ in length. Four threads, two per value, each store and read
            // 20000 times; a read that matches neither value marks the test as torn.
            const std::string mine = t % 2 ? "admin-admin-admin-admin-admin" : "pay";
            for (int i = 0; i < 20000; ++i) {
                active.store(mine);
                const std::string seen = active.read();
                if (seen != "pay" && seen != "admin-admin-admin-admin-admin") torn = true;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(torn);
}

}  // namespace
}  // namespace velmorant
