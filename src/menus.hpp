// The menu bar of window `main` and the tray icon with its menu.
#pragma once

#include <string>
#include <string_view>

#include "shell/app.hpp"

namespace velmorant {

inline constexpr std::string_view print_entry_text = "\U0001F5A8\uFE0F Print Slips / Page";   // 26 bytes
inline constexpr std::string_view reload_entry_text = "\U0001F504 Reload Active Tab";          // 22 bytes
inline constexpr std::string_view exit_entry_text = "Exit Velmorant";
inline constexpr std::string_view fullscreen_entry_text = "Toggle Full Screen (F11)";

// Builds File, Edit, View and Portals and installs them as the menu bar.
shell::Status install_menu_bar(shell::DesktopApp& app);
// Builds the tray menu and the tray icon with `handle_tray_menu`.
shell::Status create_tray_icon(shell::DesktopApp& app);

// The standard full-screen entry with the program's text, created on the
// main thread.
shell::Result<shell::MenuNode> create_fullscreen_menu_item(shell::DesktopApp& app);

void handle_window_menu(const shell::DesktopApp& app, const std::string& id);
void handle_tray_menu(const shell::DesktopApp& app, const std::string& id);

}  // namespace velmorant
