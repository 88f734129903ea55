// The application context: the one record through which the
// program hands its compiled-in data to the shell.
#pragma once

#include "shell/context.hpp"
#include "shell/error.hpp"

namespace velmorant {

// Builds the context around the embedded asset bundle. Fails only when a
// compiled-in value does not parse (the version text, a grant's window
// pattern).
shell::Result<shell::ApplicationContext> build_application_context(shell::AssetBundle bundle);

}  // namespace velmorant
