// UTF-8 decoding and encoding for the URL parser.
//
// Error policy: none of these can fail; ill-formed UTF-8 decodes to U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace shell::detail {

// Whether the text is valid UTF-8 (shortest forms, no surrogates, <= U+10FFFF).
bool is_valid_utf8(std::string_view input) noexcept;

// https://encoding.spec.whatwg.org/#utf-8-decode-without-bom, with the
// result written back as UTF-8: each maximal ill-formed subsequence becomes
// one U+FFFD, exactly as the Encoding Standard's UTF-8 decoder does.
std::string utf8_decode_without_bom(std::string_view input);

// Appends the code point, UTF-8 encoded (it must be a scalar value).
void append_utf8(std::string& output, std::uint32_t code_point);

// Decodes valid UTF-8 (check with is_valid_utf8 first) into code points.
std::u32string utf8_to_utf32(std::string_view input);

}  // namespace shell::detail
