// Printing a portal view through the web engine's print dialog.
#pragma once

#include <string_view>

#include "shell/app.hpp"

namespace velmorant {

// Decides the view now and prints it from the main thread.
void print_portal(const shell::DesktopApp& app, std::string_view portal);
void print_portal_task(const shell::DesktopApp& app, std::string_view label);

}  // namespace velmorant
