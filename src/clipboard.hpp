// The native side of the clipboard monitor.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmorant {

// The program that prints the clipboard's text on standard output, with its
// arguments, chosen for the desktop session this process runs in.
struct ClipboardReader {
    std::string program;
    std::vector<std::string> args;
};
ClipboardReader clipboard_reader();

// The clipboard's text, trimmed of Unicode white space at both ends; "" when
// it cannot be read or is not valid UTF-8.
std::string read_clipboard();

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes) noexcept;

}  // namespace velmorant
