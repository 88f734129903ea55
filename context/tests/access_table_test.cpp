// The program's access table over the shell's catalogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "context/access_table.hpp"
#include "shell/builtin.hpp"

namespace {

// Builds from the shell's built-in catalogue; a build error stops SetUp and prints its text.
class access_table : public ::testing::Test {
protected:
    void SetUp() override {
        auto built = velmorant::build_access_table(catalogue);
        ASSERT_TRUE(built.has_value()) << built.error().text;
        table = std::move(*built);
    }

    shell::GrantCatalogue catalogue = shell::builtin_grant_catalogue();
    shell::AccessTable table;
};

// The four window operations added without a scope.
const std::set<std::string> single_grant_keys = {
    "shell:window/close", "shell:window/maximize", "shell:window/minimize",
    "shell:window/start_dragging"};

// 97 = 92 core walk operations + print + 4 window operations. Each key holds the unscoped grant
// first, and the scoped grant second when there is one.
TEST_F(access_table, grants_97_operations_twice_unscoped_first_or_once) {
    EXPECT_EQ(table.allowed.size(), 97u);
    std::set<std::string> single;
    for (const auto& [key, grants] : table.allowed) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(grants.size() == 1 || grants.size() == 2);
        EXPECT_FALSE(grants[0].scope_id.has_value());
        if (grants.size() == 1) {
            single.insert(key);
        } else {
            EXPECT_TRUE(grants[1].scope_id.has_value());
        }
    }
    EXPECT_EQ(single, single_grant_keys);
}

// `owner` maps each scope id to its key; a failed emplace means two grants share an id. The ids
// must be 1..92 in walk order plus 93 for print, and the keys of `table.scopes` must equal exactly
// the ids that grants use.
TEST_F(access_table, names_each_scope_once_in_core_walk_order_then_print) {
    std::map<std::uint64_t, std::string> owner;
    for (const auto& [key, grants] : table.allowed)
        for (const auto& grant : grants)
            if (grant.scope_id) {
                EXPECT_TRUE(owner.emplace(*grant.scope_id, key).second) << *grant.scope_id;
            }

    ASSERT_EQ(owner.size(), 93u);
    EXPECT_EQ(owner.begin()->first, 1u);
    EXPECT_EQ(owner.rbegin()->first, 93u);
    auto walk = shell::core_default_operations(catalogue);
    for (std::uint64_t id = 1; id <= 92; ++id) EXPECT_EQ(owner[id], walk[id - 1]) << id;
    EXPECT_EQ(owner[1], "shell:path/resolve_directory");
    EXPECT_EQ(owner[13], "shell:window/get_all_windows");
    EXPECT_EQ(owner[40], "shell:window/internal_toggle_maximize");
    EXPECT_EQ(owner[92], "shell:tray/rect");
    EXPECT_EQ(owner[93], "shell:webview/print");

    std::set<std::uint64_t> scope_keys;
    for (const auto& [id, scope] : table.scopes) scope_keys.insert(id);
    std::set<std::uint64_t> named;
    for (const auto& [id, key] : owner) named.insert(id);
    EXPECT_EQ(scope_keys, named);
}

// Every one of the 93 scopes allows the portal pattern and then the second pattern, and denies
// nothing. The two patterns must differ.
TEST_F(access_table, scopes_allow_the_two_url_patterns_portal_first) {
    const shell::Json expected = shell::Json::array(
        {{{"url", std::string(velmorant::portal_domain_url_pattern)}},
         {{"url", std::string(velmorant::second_domain_url_pattern)}}});
    ASSERT_EQ(table.scopes.size(), 93u);
    for (const auto& [id, scope] : table.scopes) {
        EXPECT_EQ(shell::Json(scope.allow), expected) << id;
        EXPECT_TRUE(scope.deny.empty()) << id;
    }
    EXPECT_NE(velmorant::portal_domain_url_pattern, velmorant::second_domain_url_pattern);
}

// 190 = 93 keys × 2 grants + 4 keys × 1 grant, each grant with one "*" pattern.
TEST_F(access_table, every_grant_is_local_in_every_window_and_names_no_view) {
    std::size_t window_patterns = 0;
    for (const auto& [key, grants] : table.allowed) {
        for (const auto& grant : grants) {
            EXPECT_EQ(grant.origin, shell::OriginKind::local) << key;
            EXPECT_EQ(grant.remote_url_pattern, "") << key;
            EXPECT_EQ(grant.window_patterns, std::vector<std::string>{"*"}) << key;
            EXPECT_TRUE(grant.webview_patterns.empty()) << key;
            window_patterns += grant.window_patterns.size();
        }
    }
    EXPECT_EQ(window_patterns, 190u);
    EXPECT_TRUE(table.denied.empty());
    EXPECT_TRUE(table.global_scopes.empty());
}

// Maps each key back to its catalogue rule: "shell:window/start_dragging" has family "window" and
// operation "start_dragging", and must find rule "allow-start-dragging" in "shell:window" that
// allows exactly that operation.
TEST_F(access_table, grants_only_operations_of_catalogue_allow_rules) {
    for (const auto& [key, grants] : table.allowed) {
        ASSERT_TRUE(key.starts_with(shell::operation_prefix)) << key;
        auto slash = key.find('/');
        ASSERT_NE(slash, std::string::npos) << key;
        std::string family = key.substr(shell::operation_prefix.size(), slash - shell::operation_prefix.size());
        std::string operation = key.substr(slash + 1);
        std::string rule = "allow-" + operation;
        std::ranges::replace(rule, '_', '-');
        const auto& rules = catalogue.at("shell:" + family).rules;
        ASSERT_TRUE(rules.contains(rule)) << key;
        EXPECT_EQ(rules.at(rule).allow, std::vector<std::string>{operation}) << key;
    }
}

}  // namespace
