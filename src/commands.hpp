// The program's single entry point for page commands.
#pragma once

#include <array>
#include <string_view>

#include "shell/app.hpp"

namespace velmorant {

inline constexpr std::array<std::string_view, 18> command_names{
    "switch_portal",     "reload_portal",   "print_portal",  "open_external",           "open_url",
    "open_admin_product_edit", "insert_order", "broadcast_ecosystem_auth", "broadcast_ecosystem_logout",
    "minimize_window",   "maximize_window", "toggle_fullscreen", "is_maximized",         "is_fullscreen",
    "start_drag",        "close_window",    "read_clipboard", "get_app_version",
};

// Handles one of the 18 commands and answers it; false for any other name,
// without answering.
bool dispatch_command(shell::PageCommand& command);

}  // namespace velmorant
