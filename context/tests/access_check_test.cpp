// The shell's access check: over the program's own authority, and over small
// tables that reach the branches the program's table does not use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/context.hpp"
#include "shell/core/access.hpp"

namespace {

using shell::detail::AccessDecision;
using shell::detail::AccessRequest;
using shell::detail::check_access;
using Kind = AccessDecision::Kind;

// The address used for local requests, with window and view both "main".
constexpr std::string_view launcher_url = "shell://localhost/index.html";
// A portal page on a host that the portal-domain scope pattern covers: scope
// values are no origins, so it is refused all the same.
constexpr std::string_view portal_url = "https://delivery.velmorant.shop/orders";

// A request with local = true; tests change `window`, `view` or `page_url` on the copy to probe
// one field at a time.
AccessRequest from_launcher(std::string_view name) {
    return {.local = true, .page_url = launcher_url, .name = name, .window = "main", .view = "main"};
}

// A remote request from the same window, but from the view "delivery_view".
AccessRequest from_portal(std::string_view name) {
    return {.local = false, .page_url = portal_url, .name = name, .window = "main", .view = "delivery_view"};
}

// Builds the whole application context over an empty asset bundle and keeps only its authority. A
// build error stops SetUp and prints its text.
class access_check : public ::testing::Test {
protected:
    void SetUp() override {
        auto context = velmorant::build_application_context(shell::AssetBundle{});
        ASSERT_TRUE(context.has_value()) << context.error().text;
        authority = std::move(context->authority);
    }
    shell::AccessAuthority authority;
};

// `scopes` lists the scope_id of each grant in the decision, in table order; refused and
// dispatched requests carry no grants.
struct Case {
    const char* name;
    Kind kind;
    std::vector<std::optional<std::uint64_t>> scopes;   // of the matching grants
};

// The expected scopes follow the table. close and start_dragging were added without a scope.
// internal_toggle_maximize is 40th in the core walk and so carries 40. resolve_directory is first
// and carries 1. print comes after the 92 walked operations and carries 93. Names without the
// "shell:" prefix, even the empty name, go to the dispatcher because the program declares no
// manifest of its own.
TEST_F(access_check, decides_launcher_requests) {
    const Case cases[] = {
        {"shell:window/start_dragging", Kind::to_operation, {std::nullopt}},
        {"shell:window/close", Kind::to_operation, {std::nullopt}},
        {"shell:window/internal_toggle_maximize", Kind::to_operation, {std::nullopt, 40}},
        {"shell:path/resolve_directory", Kind::to_operation, {std::nullopt, 1}},
        {"shell:webview/print", Kind::to_operation, {std::nullopt, 93}},
        // shell operations the table lacks
        {"shell:window/set_title", Kind::refused, {}},
        {"shell:window/hide", Kind::refused, {}},
        {"shell:clipboard/read_text", Kind::refused, {}},
        {"shell:", Kind::refused, {}},
        // program commands, known or not, whatever the table holds
        {"switch_portal", Kind::to_dispatcher, {}},
        {"start_drag", Kind::to_dispatcher, {}},
        {"no_such_command", Kind::to_dispatcher, {}},
        {"window/start_dragging", Kind::to_dispatcher, {}},
        {"", Kind::to_dispatcher, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccessDecision decision = check_access(authority, from_launcher(c.name));
        EXPECT_EQ(decision.kind, c.kind);
        std::vector<std::optional<std::uint64_t>> scopes;
        for (const auto& grant : decision.grants) scopes.push_back(grant.scope_id);
        EXPECT_EQ(scopes, c.scopes);
    }
}

// Every grant in the program's table is local, so each remote request is refused with no grants,
// whether it names a shell operation or a program command.
TEST_F(access_check, refuses_every_portal_request) {
    for (const char* name : {"shell:webview/print", "shell:window/start_dragging",
                             "shell:window/internal_toggle_maximize", "shell:window/is_maximized",
                             "shell:window/set_title", "print_portal", "open_url", "get_app_version",
                             "switch_portal", "close_window", "no_such_command", ""}) {
        SCOPED_TRACE(name);
        AccessDecision decision = check_access(authority, from_portal(name));
        EXPECT_EQ(decision.kind, Kind::refused);
        EXPECT_TRUE(decision.grants.empty());
    }
}

// An unknown window and an empty view still match, because each grant's only window pattern is
// "*".
TEST_F(access_check, grants_the_launcher_in_any_window_and_view) {
    AccessRequest request = from_launcher("shell:window/start_dragging");
    request.window = "settings";
    request.view = "";
    EXPECT_EQ(check_access(authority, request).kind, Kind::to_operation);
}

TEST(access_refusal_text, names_the_command) {
    EXPECT_EQ(shell::detail::access_refusal_text("shell:window/hide"),
              "Command shell:window/hide not allowed by ACL");
    EXPECT_EQ(shell::detail::access_refusal_text("print_portal"), "Command print_portal not allowed by ACL");
}

// A page chooses the name, as long as its message: the answer shows a short
// prefix of it, cut where a character starts.
TEST(access_refusal_text, shows_at_most_a_short_prefix_of_the_name) {
    using shell::detail::shown_name;
    const std::string a63(63, 'a');
    const std::string a64(64, 'a');
    struct Case { std::string name; std::string shown; };
    const Case cases[] = {
        {"", ""},
        {std::string("x\0y", 3), std::string("x\0y", 3)},
        {a64, a64},
        {a64 + "b", a64 + "\u2026"},
        {std::string(62, 'a') + "\u00e9", std::string(62, 'a') + "\u00e9"},   // 64 bytes
        {a63 + "\u00e9", a63 + "\u2026"},            // the cut would split the é
        {a63 + "\U0001F69A", a63 + "\u2026"},        // a four-byte character over the edge
        {std::string(1 << 20, 'x'), std::string(64, 'x') + "\u2026"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown_name(c.name), c.shown) << c.name.size();
    EXPECT_EQ(shell::detail::access_refusal_text(std::string(100000, 'n')),
              "Command " + std::string(64, 'n') + "\u2026 not allowed by ACL");
}

// ---- the algorithm on hand-made tables -------------------------------------

shell::CommandGrant grant(std::vector<std::string> windows, std::vector<std::string> views = {},
                          std::optional<std::uint64_t> scope = std::nullopt) {
    // Origin keeps CommandGrant's default. The origins test below shows such a grant refuses a
    // remote page and serves a local one.
    shell::CommandGrant g;
    g.window_patterns = std::move(windows);
    g.webview_patterns = std::move(views);
    g.scope_id = scope;
    return g;
}

// A remote-origin grant in any window, for pages whose URL fits `url_pattern`.
shell::CommandGrant remote_grant(std::string url_pattern) {
    shell::CommandGrant g = grant({"*"});
    g.origin = shell::OriginKind::remote;
    g.remote_url_pattern = std::move(url_pattern);
    return g;
}

// The program's table lacks this operation, so each test builds its own table from scratch.
constexpr std::string_view op = "shell:window/hide";

TEST(access_check_algorithm, a_grant_matches_by_view_or_by_window_pattern) {
    shell::AccessAuthority authority;
    // A grant matches when a view pattern matches the view or a window pattern matches the window,
    // with ? and * as wildcards. Request window and view are both "main", so grants 2 and 3 match,
    // and the decision keeps them in table order.
    authority.table.allowed[std::string(op)] = {
        grant({"other"}, {}, 1),              // neither matches
        grant({"other"}, {"ma?n"}, 2),        // the view matches
        grant({"m*"}, {"nothing"}, 3),        // the window matches
    };
    AccessDecision decision = check_access(authority, from_launcher(op));
    ASSERT_EQ(decision.kind, Kind::to_operation);
    ASSERT_EQ(decision.grants.size(), 2u);
    EXPECT_EQ(decision.grants[0].scope_id, 2u);
    EXPECT_EQ(decision.grants[1].scope_id, 3u);

    // The window "other" does not match "main", and "delivery_view" is not the launcher's view, so
    // nothing matches.
    authority.table.allowed[std::string(op)] = {grant({"other"}, {"delivery_view"})};
    EXPECT_EQ(check_access(authority, from_launcher(op)).kind, Kind::refused);
}

// Denials are checked before the allowed map: once a denial matches window "main", the allowed "*"
// grant no longer helps.
TEST(access_check_algorithm, a_matching_denial_refuses_before_the_allowed_map) {
    shell::AccessAuthority authority;
    authority.table.allowed[std::string(op)] = {grant({"*"})};
    authority.table.denied[std::string(op)] = {grant({"other"})};
    EXPECT_EQ(check_access(authority, from_launcher(op)).kind, Kind::to_operation)
        << "a denial for another window refuses nothing here";
    authority.table.denied[std::string(op)].push_back(grant({"main"}));
    EXPECT_EQ(check_access(authority, from_launcher(op)).kind, Kind::refused);
}

// A remote grant serves only remote pages whose URL fits its pattern; a local grant serves no
// remote page, even in a matching window.
TEST(access_check_algorithm, origins_fit_their_own_kind_of_request) {
    shell::AccessAuthority authority;
    authority.table.allowed[std::string(op)] = {remote_grant("https://*.velmorant.shop/*")};
    EXPECT_EQ(check_access(authority, from_portal(op)).kind, Kind::to_operation);
    EXPECT_EQ(check_access(authority, from_launcher(op)).kind, Kind::refused);

    AccessRequest elsewhere = from_portal(op);
    elsewhere.page_url = "https://pay.example.com/";
    EXPECT_EQ(check_access(authority, elsewhere).kind, Kind::refused);

    authority.table.allowed[std::string(op)] = {grant({"*"})};
    EXPECT_EQ(check_access(authority, from_portal(op)).kind, Kind::refused);
}

// With a manifest, a program command is refused unless the allowed map grants it. Once granted, it
// still goes to the dispatcher, not to a shell operation.
TEST(access_check_algorithm, with_an_own_command_manifest_local_commands_need_a_grant) {
    shell::AccessAuthority authority;
    authority.own_command_manifest = true;
    EXPECT_EQ(check_access(authority, from_launcher("switch_portal")).kind, Kind::refused);
    authority.table.allowed["switch_portal"] = {grant({"main"})};
    EXPECT_EQ(check_access(authority, from_launcher("switch_portal")).kind, Kind::to_dispatcher);
    EXPECT_EQ(check_access(authority, from_launcher("open_url")).kind, Kind::refused);
}

// A program command from a remote page needs a remote grant that fits the page URL; then it
// reaches the dispatcher.
TEST(access_check_algorithm, a_granted_command_from_a_remote_page_reaches_the_dispatcher) {
    shell::AccessAuthority authority;
    authority.table.allowed["switch_portal"] = {remote_grant("https://*")};
    EXPECT_EQ(check_access(authority, from_portal("switch_portal")).kind, Kind::to_dispatcher);
    EXPECT_EQ(check_access(authority, from_portal("open_url")).kind, Kind::refused);
}

}  // namespace
