// Placement of the portal views under the launcher's title band.
#pragma once

#include "shell/app.hpp"

namespace velmorant {

inline constexpr double top_band = 48;       // logical pixels
inline constexpr double minimum_height = 100;
inline constexpr std::uint32_t maximize_delay_ms = 150;
inline constexpr std::uint32_t fullscreen_first_delay_ms = 250;
inline constexpr std::uint32_t fullscreen_second_delay_ms = 500;

// The views' size for a client area of (width, height) physical pixels at
// `scale`: (w / s, max(h / s − 48, 100)); a height that is not a number
// becomes 100.
shell::LogicalSize portal_view_size(double width, double height, double scale);

// Any thread.
void layout_portal_views(const shell::DesktopApp& app);
void handle_main_window_event(const shell::DesktopApp& app, const shell::WindowEvent& event);
void relayout_after_maximize(shell::DesktopApp app);
void relayout_after_fullscreen(shell::DesktopApp app);

}  // namespace velmorant
