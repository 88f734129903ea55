// What the shell itself provides to a program's context: its page API script,
// its operation families and the permission catalogue over them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/context.hpp"

namespace shell {

// The shell's page-side library: defines `__SHELL__` (invoke, core.invoke)
// and `__SHELL_INTERNALS__` (invoke) in a page.
std::string_view page_api_script() noexcept;

// The prefix of the shell's own operation names; a name without it is a
// program command. Operation keys read "shell:<family>/<operation>".
inline constexpr std::string_view operation_prefix = "shell:";

struct OperationFamily {
    std::string_view name;                        // "window", "webview", …
    std::span<const std::string_view> operations; // the shell's names, in order
    std::span<const std::string_view> defaults;   // the family's default set, in order
};

// The nine families in the order the core default set lists them.
std::span<const OperationFamily> operation_families() noexcept;

// "shell:" + family + "/" + operation.
std::string operation_key(std::string_view family, std::string_view operation);

// The shell's permission catalogue: one allow and one deny rule per
// operation, the family default sets and the core default set.
GrantCatalogue builtin_grant_catalogue();

// Walks the core default set: family sets in order, their members in order,
// each member's allowed operation key.
std::vector<std::string> core_default_operations(const GrantCatalogue& catalogue);

}  // namespace shell
