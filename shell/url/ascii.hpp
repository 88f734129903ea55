// ASCII code point classes of https://infra.spec.whatwg.org/#ascii-code-point.
// Header only; `c` is a byte value or -1 for the end of input.
#pragma once

namespace shell::detail {

inline bool is_ascii_hex_digit(int c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool is_ascii_digit(int c) noexcept { return c >= '0' && c <= '9'; }
inline bool is_ascii_alpha(int c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_ascii_alphanumeric(int c) noexcept { return is_ascii_alpha(c) || is_ascii_digit(c); }
inline char ascii_lower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}
inline int hex_value(int c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}


}  // namespace shell::detail
