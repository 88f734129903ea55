/*
 * Builds the program's access table from the shell's grant catalogue. `build_access_table` walks
 * the core default operations and gives each one an unscoped local grant plus a scoped grant whose
 * id is its 1-based position in the walk. Print-this-view takes the next id, and the four window
 * operations get the unscoped grant alone. `add_grants` assembles each key's list through
 * `local_grant` and inserts it, failing on a repeated key. Once every key is in, each id from 1 to
 * the last gets an identical URL scope from `url_scope`.
 */
#include "access_table.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "shell/builtin.hpp"

#ifndef VELMORANT_PORTAL_DOMAIN_URL_PATTERN
#error "VELMORANT_PORTAL_DOMAIN_URL_PATTERN must be defined by the build"
#endif
#ifndef VELMORANT_SECOND_DOMAIN_URL_PATTERN
#error "VELMORANT_SECOND_DOMAIN_URL_PATTERN must be defined by the build"
#endif

namespace velmorant {

// The build must supply both patterns as macros; the #error guards above stop a build that leaves
// either one out.
const std::string_view portal_domain_url_pattern = VELMORANT_PORTAL_DOMAIN_URL_PATTERN;
const std::string_view second_domain_url_pattern = VELMORANT_SECOND_DOMAIN_URL_PATTERN;

namespace {

// Parsed as a window label pattern, "*" matches any window label, so the launcher is granted in
// "settings" as well as "main".
constexpr std::string_view every_window = "*";

// Granted once each, without a scope, beyond the default set.
constexpr std::string_view unscoped_window_operations[] = {
    "close",
    "minimize",
    "maximize",
    "start_dragging",
};
constexpr std::string_view scoped_extra_family = "webview";
constexpr std::string_view scoped_extra_operation = "print";

// Gives a local-origin grant with the single window pattern "*" and no view patterns; passing
// std::nullopt makes it unscoped. A parse error is passed back unchanged.
shell::Result<shell::CommandGrant> local_grant(std::optional<std::uint64_t> scope_id) {
    auto pattern = shell::label_pattern_parse(every_window);
    if (!pattern) return std::unexpected(pattern.error());
    shell::CommandGrant grant;
    grant.origin = shell::OriginKind::local;
    grant.window_patterns.push_back(std::move(*pattern));
    grant.scope_id = scope_id;
    return grant;
}

// The unscoped grant, then, when `scope_id` is given, the scoped one.
shell::Status add_grants(shell::AccessTable& table, std::string key,
                         std::optional<std::uint64_t> scope_id) {
    std::vector<shell::CommandGrant> grants;
    auto unscoped = local_grant(std::nullopt);
    if (!unscoped) return std::unexpected(unscoped.error());
    grants.push_back(std::move(*unscoped));
    if (scope_id) {
        auto scoped = local_grant(scope_id);
        if (!scoped) return std::unexpected(scoped.error());
        grants.push_back(std::move(*scoped));
    }
    // emplace never overwrites. A second call for the same key gets inserted == false and fails
    // the whole build, naming the key, so grants are never merged across calls.
    auto [entry, inserted] = table.allowed.emplace(std::move(key), std::move(grants));
    if (!inserted) return shell::fail("operation granted twice: " + entry->first);
    return {};
}

shell::GrantScope url_scope() {
    shell::GrantScope scope;
    scope.allow.push_back(shell::Json{{"url", std::string(portal_domain_url_pattern)}});
    scope.allow.push_back(shell::Json{{"url", std::string(second_domain_url_pattern)}});
    return scope;
}

}  // namespace

shell::Result<shell::AccessTable> build_access_table(const shell::GrantCatalogue& catalogue) {
    shell::AccessTable table;

    // The allowed-command map: the core default set's operations, scoped by
    // their position in its walk (1, 2, …); print-this-view with the next id;
    // four window operations, unscoped.
    std::uint64_t position = 0;
    for (std::string& key : shell::core_default_operations(catalogue)) {
        // The pre-increment makes ids start at 1: the first walked operation gets scope 1, and
        // with the 92-operation walk the last one gets 92.
        if (auto added = add_grants(table, std::move(key), ++position); !added)
            return std::unexpected(added.error());
    }
    // Print-this-view takes the id after the walk: 93 when the walk yields 92. With an empty walk
    // it would be 1.
    std::uint64_t last_scope = ++position;
    if (auto added = add_grants(table, shell::operation_key(scoped_extra_family, scoped_extra_operation),
                                last_scope);
        !added)
        return std::unexpected(added.error());
    // Passing std::nullopt leaves each of these keys with only the unscoped grant, so they have no
    // entry in `table.scopes`.
    for (std::string_view operation : unscoped_window_operations) {
        if (auto added = add_grants(table, shell::operation_key("window", operation), std::nullopt); !added)
            return std::unexpected(added.error());
    }

    // The command scopes, one entry per id, all alike.
    for (std::uint64_t id = 1; id <= last_scope; ++id) table.scopes.emplace(id, url_scope());
    return table;
}

}  // namespace velmorant
