// The setup hook: everything the program adds to window `main` and the
// desktop, in a fixed order.
#pragma once

#include "shell/app.hpp"

namespace velmorant {

// Client size used when it cannot be read at setup, in physical pixels.
inline constexpr double fallback_client_width = 2880;
inline constexpr double fallback_client_height = 1840;

shell::Status setup_workstation(shell::DesktopApp& app);

}  // namespace velmorant
