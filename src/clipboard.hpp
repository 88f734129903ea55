// The native side of the clipboard monitor.
#pragma once

#include <string>
#include <string_view>

namespace velmorant {

// The clipboard's text, trimmed of Unicode white space at both ends; "" when
// it cannot be read or is not valid UTF-8. Read in process through the
// shell, never waiting more than the shell's bound.
std::string read_clipboard();

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes) noexcept;

}  // namespace velmorant
