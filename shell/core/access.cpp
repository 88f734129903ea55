// Order of the check:
//   1. a name without the shell's operation prefix is a program command; from
//      a local page it goes to the dispatcher unless the program declares a
//      manifest for its own commands;
//   2. a matching grant in the denied map refuses;
//   3. a matching grant in the allowed map passes the request on, with every
//      grant of the name that matched; nothing matching refuses.
// The scopes of a grant play no part here: they are the operation's to read.
// A remote grant's URL pattern is a label pattern over the whole URL text.
#include "access.hpp"

#include <algorithm>

#include "shell/builtin.hpp"
#include "utf8_prefix.hpp"

namespace shell::detail {
namespace {

constexpr std::string_view refusal_lead = "Command ";
constexpr std::string_view refusal_tail = " not allowed by ACL";

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
    return std::ranges::any_of(patterns, [&](const std::string& pattern) {
        return label_pattern_matches(pattern, label);
    });
}

bool origin_fits(const CommandGrant& grant, const AccessRequest& request) {
    if (grant.origin == OriginKind::local) return request.local;
    return !request.local && label_pattern_matches(grant.remote_url_pattern, request.page_url);
}

bool grant_matches(const CommandGrant& grant, const AccessRequest& request) {
    return origin_fits(grant, request) &&
           (any_matches(grant.webview_patterns, request.view) ||
            any_matches(grant.window_patterns, request.window));
}

std::vector<CommandGrant> matching_grants(
    const std::map<std::string, std::vector<CommandGrant>>& map, const AccessRequest& request) {
    std::vector<CommandGrant> matched;
    auto entry = map.find(std::string(request.name));
    if (entry == map.end()) return matched;
    for (const CommandGrant& grant : entry->second)
        if (grant_matches(grant, request)) matched.push_back(grant);
    return matched;
}

}  // namespace

AccessDecision check_access(const AccessAuthority& authority, const AccessRequest& request) {
    using Kind = AccessDecision::Kind;
    bool shell_operation = request.name.starts_with(operation_prefix);
    if (!shell_operation && request.local && !authority.own_command_manifest)
        return {Kind::to_dispatcher, {}};
    if (!matching_grants(authority.table.denied, request).empty()) return {Kind::refused, {}};
    std::vector<CommandGrant> allowed = matching_grants(authority.table.allowed, request);
    if (allowed.empty()) return {Kind::refused, {}};
    return {shell_operation ? Kind::to_operation : Kind::to_dispatcher, std::move(allowed)};
}

std::string shown_name(std::string_view name) {
    if (name.size() <= shown_name_bytes) return std::string(name);
    return std::string(utf8_prefix(name, shown_name_bytes)) + "\u2026";
}

std::string access_refusal_text(std::string_view name) {
    const std::string shown = shown_name(name);
    std::string text;
    text.reserve(refusal_lead.size() + shown.size() + refusal_tail.size());
    text.append(refusal_lead).append(shown).append(refusal_tail);
    return text;
}

}  // namespace shell::detail
