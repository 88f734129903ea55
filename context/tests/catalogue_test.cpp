// The shell's permission catalogue and the walk of its core default set.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "shell/builtin.hpp"

namespace {

// first_position is 1 plus the sum of defaults of earlier families: window starts at 1 + 8 + 4 =
// 13, and webview at 13 + 28 = 41.
struct FamilyShape {
    std::string name;
    std::size_t operations;
    std::size_t defaults;
    std::size_t first_position;   // 1-based position in the core walk
};

// Operations sum to 163 and defaults sum to 92; tray's 12 defaults end the walk at 81 + 12 − 1 =
// 92.
const std::vector<FamilyShape> family_shapes = {
    {"path", 8, 8, 1},     {"event", 4, 4, 9},     {"window", 78, 28, 13},
    {"webview", 18, 4, 41}, {"app", 15, 8, 45},    {"image", 5, 5, 53},
    {"resources", 1, 1, 58}, {"menu", 22, 22, 59}, {"tray", 12, 12, 81},
};

// Rule ids hyphenate operation names: start_dragging becomes start-dragging.
std::string hyphenated(std::string text) {
    std::ranges::replace(text, '_', '-');
    return text;
}

// Each test gets a fresh catalogue, so the erase in the last test affects that test alone.
class catalogue : public ::testing::Test {
protected:
    shell::GrantCatalogue built = shell::builtin_grant_catalogue();

    const shell::PluginGrantManifest& entry(const std::string& key) const { return built.at(key); }

    // Resolves each default-set member to the first operation its allow rule lists, in member
    // order. at() throws when a family or rule is missing.
    std::vector<std::string> default_operations(const std::string& family) const {
        std::vector<std::string> names;
        for (const std::string& member : entry("shell:" + family).default_set->members)
            names.push_back(entry("shell:" + family).rules.at(member).allow.at(0));
        return names;
    }
};

// Families must come in core order, with names that are non-empty and use only lowercase letters
// and underscores, no duplicates, and defaults drawn from their own operations.
TEST(operation_families, have_their_counts_in_core_order_with_unique_snake_case_names) {
    auto families = shell::operation_families();
    ASSERT_EQ(families.size(), family_shapes.size());
    for (std::size_t i = 0; i < families.size(); ++i) {
        SCOPED_TRACE(family_shapes[i].name);
        EXPECT_EQ(families[i].name, family_shapes[i].name);
        EXPECT_EQ(families[i].operations.size(), family_shapes[i].operations);
        EXPECT_EQ(families[i].defaults.size(), family_shapes[i].defaults);
        std::set<std::string_view> names(families[i].operations.begin(), families[i].operations.end());
        EXPECT_EQ(names.size(), families[i].operations.size()) << "duplicate operation name";
        for (std::string_view name : families[i].operations) {
            EXPECT_TRUE(!name.empty() && std::ranges::all_of(name, [](char c) {
                return (c >= 'a' && c <= 'z') || c == '_';
            })) << name;
        }
        for (std::string_view name : families[i].defaults) EXPECT_TRUE(names.contains(name)) << name;
    }
}

TEST(operation_key, joins_prefix_family_and_operation) {
    EXPECT_EQ(shell::operation_key("window", "start_dragging"), "shell:window/start_dragging");
    EXPECT_EQ(shell::operation_key("webview", "print"), "shell:webview/print");
}

// The map iterates its keys sorted, so the families appear alphabetically here. The core default
// set lists the family defaults in walk order instead, and that order sets every position in the
// walk.
TEST_F(catalogue, holds_the_core_entry_and_one_entry_per_family) {
    std::vector<std::string> keys;
    for (const auto& [key, manifest] : built) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"shell", "shell:app", "shell:event", "shell:image",
                                              "shell:menu", "shell:path", "shell:resources",
                                              "shell:tray", "shell:webview", "shell:window"}));

    const auto& core = entry("shell");
    EXPECT_TRUE(core.rules.empty());
    EXPECT_TRUE(core.sets.empty());
    EXPECT_FALSE(core.value.has_value());
    ASSERT_TRUE(core.default_set.has_value());
    EXPECT_EQ(core.default_set->identifier, "default");
    EXPECT_EQ(core.default_set->description, "");
    EXPECT_EQ(core.default_set->members,
              (std::vector<std::string>{"shell:path:default", "shell:event:default",
                                        "shell:window:default", "shell:webview:default",
                                        "shell:app:default", "shell:image:default",
                                        "shell:resources:default", "shell:menu:default",
                                        "shell:tray:default"}));
}

// Each operation yields exactly one allow rule and one deny rule with hyphenated ids and no extra
// fields. The totals of 163 each match the operation count.
TEST_F(catalogue, has_one_bare_allow_and_one_bare_deny_rule_per_operation) {
    std::size_t allow_rules = 0, deny_rules = 0;
    for (const shell::OperationFamily& family : shell::operation_families()) {
        const auto& manifest = entry("shell:" + std::string(family.name));
        SCOPED_TRACE(family.name);
        EXPECT_EQ(manifest.rules.size(), 2 * family.operations.size());
        EXPECT_TRUE(manifest.sets.empty());
        EXPECT_FALSE(manifest.value.has_value());
        for (std::string_view operation : family.operations) {
            const std::string op(operation);
            const auto& allow = manifest.rules.at("allow-" + hyphenated(op));
            const auto& deny = manifest.rules.at("deny-" + hyphenated(op));
            EXPECT_EQ(allow.identifier, "allow-" + hyphenated(op));
            EXPECT_EQ(allow.allow, std::vector<std::string>{op});
            EXPECT_TRUE(allow.deny.empty());
            EXPECT_EQ(deny.identifier, "deny-" + hyphenated(op));
            EXPECT_TRUE(deny.allow.empty());
            EXPECT_EQ(deny.deny, std::vector<std::string>{op});
        }
        for (const auto& [id, rule] : manifest.rules) {
            EXPECT_EQ(rule.identifier, id);
            EXPECT_FALSE(rule.description || rule.scope_allow || rule.scope_deny || rule.platforms ||
                         rule.version)
                << id << " carries more than its operation";
            (id.starts_with("allow-") ? allow_rules : deny_rules)++;
        }
    }
    EXPECT_EQ(allow_rules, 163u);
    EXPECT_EQ(deny_rules, 163u);
}

// The members sum to 92, the length of the core walk.
TEST_F(catalogue, family_default_sets_list_allow_rules_of_their_own_family) {
    std::size_t members = 0;
    for (const FamilyShape& shape : family_shapes) {
        SCOPED_TRACE(shape.name);
        const auto& manifest = entry("shell:" + shape.name);
        ASSERT_TRUE(manifest.default_set.has_value());
        EXPECT_EQ(manifest.default_set->identifier, "default");
        EXPECT_EQ(manifest.default_set->description, "");
        EXPECT_EQ(manifest.default_set->members.size(), shape.defaults);
        for (const std::string& member : manifest.default_set->members) {
            EXPECT_TRUE(member.starts_with("allow-")) << member;
            EXPECT_TRUE(manifest.rules.contains(member)) << member;
        }
        members += manifest.default_set->members.size();
    }
    EXPECT_EQ(members, 92u);
}

// Families other than window, webview and app hold every operation in their default set, in
// catalogue order.
TEST_F(catalogue, default_sets_of_the_full_families_hold_every_operation) {
    for (const shell::OperationFamily& family : shell::operation_families()) {
        if (family.name == "window" || family.name == "webview" || family.name == "app") continue;
        SCOPED_TRACE(family.name);
        EXPECT_EQ(default_operations(std::string(family.name)),
                  std::vector<std::string>(family.operations.begin(), family.operations.end()));
    }
}

// internal_toggle_maximize ends window's 28 defaults, so its walk position is 13 + 28 − 1 = 40,
// the scope the access tests expect for it.
TEST_F(catalogue, partial_default_sets_hold_queries_and_internal_toggles_only) {
    EXPECT_EQ(default_operations("webview"),
              (std::vector<std::string>{"get_all_webviews", "webview_position", "webview_size",
                                        "internal_toggle_devtools"}));
    EXPECT_EQ(default_operations("app"),
              (std::vector<std::string>{"version", "name", "shell_version", "identifier",
                                        "bundle_type", "supports_multiple_windows",
                                        "register_listener", "remove_listener"}));

    auto window = default_operations("window");
    auto has = [&](const char* name) { return std::ranges::find(window, name) != window.end(); };
    EXPECT_EQ(window.back(), "internal_toggle_maximize");
    for (const char* query : {"is_maximized", "inner_size", "outer_position", "title", "theme",
                              "available_monitors", "cursor_position", "scale_factor"})
        EXPECT_TRUE(has(query)) << query;
    // Nothing that changes a window is a default.
    for (const std::string& name : window) {
        EXPECT_FALSE(name.starts_with("set_") || name.starts_with("start_")) << name;
    }
    for (const char* change : {"close", "minimize", "maximize", "hide", "show", "destroy", "create",
                               "toggle_maximize", "center"})
        EXPECT_FALSE(has(change)) << change;
}

// Each family's defaults sit contiguously from its first_position, in the order of its default
// set.
TEST_F(catalogue, core_walk_yields_92_distinct_operations_family_by_family) {
    auto keys = shell::core_default_operations(built);
    ASSERT_EQ(keys.size(), 92u);
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 92u);
    for (const FamilyShape& shape : family_shapes) {
        SCOPED_TRACE(shape.name);
        auto expected = default_operations(shape.name);
        for (std::size_t i = 0; i < shape.defaults; ++i)
            EXPECT_EQ(keys[shape.first_position - 1 + i], shell::operation_key(shape.name, expected[i]));
    }
    EXPECT_EQ(keys.front(), "shell:path/resolve_directory");
    EXPECT_EQ(keys.back(), "shell:tray/rect");
}

// These five keys lie outside the walk, so `build_access_table` adds them without hitting its
// duplicate-key failure.
TEST_F(catalogue, operations_granted_beyond_the_defaults_lie_in_no_default_set) {
    auto keys = shell::core_default_operations(built);
    for (const char* key : {"shell:webview/print", "shell:window/close", "shell:window/minimize",
                            "shell:window/maximize", "shell:window/start_dragging"}) {
        EXPECT_EQ(std::ranges::find(keys, key), keys.end()) << key;
    }
    // They are operations of the catalogue all the same.
    EXPECT_TRUE(entry("shell:webview").rules.contains("allow-print"));
    EXPECT_TRUE(entry("shell:window").rules.contains("allow-start-dragging"));
}

// Rule lookups need the hyphenated id. "shell:window:default" is only a member name inside the
// core set, not a catalogue key.
TEST_F(catalogue, lookups_of_missing_keys_yield_nothing) {
    EXPECT_FALSE(built.contains("shell:clipboard"));
    EXPECT_FALSE(built.contains("shell:window:default"));
    EXPECT_FALSE(entry("shell:window").rules.contains("allow-start_dragging"));
    EXPECT_FALSE(entry("shell:window").rules.contains("allow-print"));
}

// Without window's 28 defaults the walk holds 64 keys, and webview's first operation moves from
// position 41 to 13, which is index 12.
TEST_F(catalogue, core_walk_skips_a_family_the_catalogue_lacks) {
    built.erase("shell:window");
    auto keys = shell::core_default_operations(built);
    EXPECT_EQ(keys.size(), 92u - 28u);
    EXPECT_TRUE(std::ranges::none_of(keys, [](const std::string& k) {
        return k.starts_with("shell:window/");
    }));
    EXPECT_EQ(keys[12], "shell:webview/get_all_webviews");
}

}  // namespace
