// Commands that act on window `main` as a whole, and the version query.
#pragma once

#include <string_view>

#include "shell/app.hpp"

namespace velmorant {

inline constexpr std::string_view app_version = "1.0.0";

void minimize_window(const shell::DesktopApp& app);
void maximize_window(const shell::DesktopApp& app);
void toggle_fullscreen(const shell::DesktopApp& app);
bool is_maximized(const shell::DesktopApp& app);
bool is_fullscreen(const shell::DesktopApp& app);
void start_drag(const shell::DesktopApp& app);
void close_window(const shell::DesktopApp& app);
std::string get_app_version();

}  // namespace velmorant
