// The access check: decides one bridge request of a page from the access
// authority's table and its own-command manifest flag.
//
// A pure function over its inputs. The caller decides whether the request is
// local (the sending view's current URL lies on the shell's local origin),
// natively and never from anything the page sends, and holds the authority's
// lock while checking.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/context.hpp"

namespace shell::detail {

struct AccessRequest {
    bool local = false;            // the sending page lies on the local origin
    std::string_view page_url;     // the sending view's current URL (for remote grants)
    std::string_view name;         // the requested operation key or command name
    std::string_view window;       // label of the sending view's window
    std::string_view view;         // label of the sending view
};

struct AccessDecision {
    enum class Kind {
        to_operation,    // a shell operation, with the grants that matched
        to_dispatcher,   // a program command, for the program's dispatcher
        refused,
    };
    Kind kind = Kind::refused;
    std::vector<CommandGrant> grants;   // to_operation only
};

AccessDecision check_access(const AccessAuthority& authority, const AccessRequest& request);

// The rejection text of a refused request; it shows the name as
// shown_name does.
std::string access_refusal_text(std::string_view name);

// A requested name as the shell's answers show it: whole up to
// shown_name_bytes, else its first bytes up to a character's start there and
// "…". A page's name can be as long as its message.
inline constexpr std::size_t shown_name_bytes = 64;
std::string shown_name(std::string_view name);

}  // namespace shell::detail
