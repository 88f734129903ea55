// The program's embedded data, generated at build time by tools/embed.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/context.hpp"

namespace velmorant::generated {

// The launcher page's files, one Brotli stream each, with the two global
// script hashes.
shell::AssetBundle asset_bundle();

// favicon.png decoded: 32 × 32 pixels, RGBA, rows top to bottom.
inline constexpr std::uint32_t default_window_icon_size = 32;
extern const std::uint8_t default_window_icon_rgba[4096];

// The portal adapter script, with the built-in logo as a data URI.
std::string_view portal_adapter_script() noexcept;

}  // namespace velmorant::generated
