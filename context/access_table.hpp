// The program's access table: which shell operations its pages may request.
//
// Every grant is for the shell's local origin (the launcher page), in every
// window; remote pages are granted nothing. The core default set's operations
// and print-this-view carry a second, scoped grant whose scope allows the
// two URL patterns below.
#pragma once

#include <string_view>

#include "shell/context.hpp"
#include "shell/error.hpp"

namespace velmorant {

// Deployment settings, fixed at build time: every HTTPS URL under the
// portals' domain, and under a second domain.
extern const std::string_view portal_domain_url_pattern;
extern const std::string_view second_domain_url_pattern;

// Fails only when a grant's window pattern does not parse.
shell::Result<shell::AccessTable> build_access_table(const shell::GrantCatalogue& catalogue);

}  // namespace velmorant
