// Cutting UTF-8 text to a number of bytes without splitting a character.
#pragma once

#include <cstddef>
#include <string_view>

namespace shell::detail {

// The longest start of `text` of at most `limit` bytes that does not end
// inside a character: a cut that would split one moves back to its first
// byte. (Bytes that are no UTF-8 are taken as they come.)
inline std::string_view utf8_prefix(std::string_view text, std::size_t limit) noexcept {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace shell::detail
