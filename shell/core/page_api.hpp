// The shell's page-side scripts, embedded at build time.
#pragma once

#include <string_view>

namespace shell::page {
std::string_view bridge_script() noexcept;
std::string_view drag_regions_script() noexcept;
std::string_view navigation_script() noexcept;
}  // namespace shell::page
