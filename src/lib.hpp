// The program's spine: start-up, handed to the shell's event loop.
#pragma once

#include <functional>

#include "shell/app.hpp"

namespace velmorant {

using ContextBuilder = std::function<shell::Result<shell::ApplicationContext>(shell::AssetBundle)>;

// The application with the active portal registered ("delivery") and the
// command dispatcher and the setup hook installed, not yet running.
shell::DesktopApp create_workstation_app();

// Creates the application, registers the active portal, installs the
// dispatcher and the setup hook, builds the context on its thread and runs
// the loop. Returns only through the process's end.
void run();
// The same with another context builder (the build's own is the default).
void run_with(ContextBuilder builder);

int program_entry();

}  // namespace velmorant
