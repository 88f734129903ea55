// What the clipboard readers of the gtk driver share.
#pragma once

#include <cstddef>

namespace shell::gtk {

// More than any order text; another program's larger selection reads as
// empty, under X11 and Wayland alike.
inline constexpr std::size_t clipboard_text_limit = 16u << 20;

}  // namespace shell::gtk
