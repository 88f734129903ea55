// Percent-encoding and percent-decoding for the URL parser.
// https://url.spec.whatwg.org/#percent-encoded-bytes
//
// Error policy: none of these can fail.
// This header must not include <expected> (the fuzz build uses clang 14).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ascii.hpp"

namespace shell::detail {

// The percent-encode sets of the URL Standard, smallest first; each one
// contains the one before it, except that special-query adds "'" to query.
enum class EncodeSet : std::uint8_t {
    c0_control,     // https://url.spec.whatwg.org/#c0-control-percent-encode-set
    fragment,       // https://url.spec.whatwg.org/#fragment-percent-encode-set
    query,          // https://url.spec.whatwg.org/#query-percent-encode-set
    special_query,  // https://url.spec.whatwg.org/#special-query-percent-encode-set
    path,           // https://url.spec.whatwg.org/#path-percent-encode-set
    userinfo,       // https://url.spec.whatwg.org/#userinfo-percent-encode-set
};

// Whether the byte is in the set. Every byte >= 0x80 is (it is part of a
// non-ASCII code point), so encoding byte by byte is the same as the
// standard's "UTF-8 percent-encode" of each code point.
namespace encode_detail {
// One bit per set for each ASCII byte, built once at compile time from the
// standard's definitions.
constexpr std::uint8_t encode_set_bit(EncodeSet set) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(set));
}

constexpr std::array<std::uint8_t, 128> make_encode_table() {
    std::array<std::uint8_t, 128> table{};
    for (unsigned c = 0; c < 128; ++c) {
        // https://url.spec.whatwg.org/#c0-control-percent-encode-set
        // "The C0 controls and all code points greater than U+007E (~)."
        bool c0 = c <= 0x1F || c == 0x7F;
        // https://url.spec.whatwg.org/#fragment-percent-encode-set
        // "The C0 control percent-encode set and U+0020 SPACE, U+0022 ("),
        // U+003C (<), U+003E (>), and U+0060 (`)."
        bool fragment = c0 || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        // https://url.spec.whatwg.org/#query-percent-encode-set
        // "The C0 control percent-encode set and U+0020 SPACE, U+0022 ("),
        // U+0023 (#), U+003C (<), and U+003E (>)."
        bool query = c0 || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
        // https://url.spec.whatwg.org/#special-query-percent-encode-set
        // "The query percent-encode set and U+0027 (')."
        bool special_query = query || c == '\'';
        // https://url.spec.whatwg.org/#path-percent-encode-set
        // "The query percent-encode set and U+003F (?), U+005E (^),
        // U+0060 (`), U+007B ({), and U+007D (})."
        bool path = query || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
        // https://url.spec.whatwg.org/#userinfo-percent-encode-set
        // "The path percent-encode set and U+002F (/), U+003A (:), U+003B (;),
        // U+003D (=), U+0040 (@), U+005B ([) to U+005E (^), inclusive, and
        // U+007C (|)."
        bool userinfo = path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
                        (c >= '[' && c <= '^') || c == '|';
        std::uint8_t bits = 0;
        if (c0) bits |= encode_set_bit(EncodeSet::c0_control);
        if (fragment) bits |= encode_set_bit(EncodeSet::fragment);
        if (query) bits |= encode_set_bit(EncodeSet::query);
        if (special_query) bits |= encode_set_bit(EncodeSet::special_query);
        if (path) bits |= encode_set_bit(EncodeSet::path);
        if (userinfo) bits |= encode_set_bit(EncodeSet::userinfo);
        table[c] = bits;
    }
    return table;
}

inline constexpr std::array<std::uint8_t, 128> encode_table = make_encode_table();
}  // namespace encode_detail

// Whether the set holds the byte (every byte above 0x7F is in every set).
inline bool in_encode_set(unsigned char byte, EncodeSet set) noexcept {
    if (byte >= 0x80) return true;
    return (encode_detail::encode_table[byte] & encode_detail::encode_set_bit(set)) != 0;
}

// https://url.spec.whatwg.org/#string-utf-8-percent-encode
// Appends `input`, UTF-8, percent-encoded with `set`, to `output`.
void percent_encode_append(std::string& output, std::string_view input, EncodeSet set);
void percent_encode_byte_append(std::string& output, unsigned char byte, EncodeSet set);

// https://url.spec.whatwg.org/#percent-decode
std::string percent_decode(std::string_view input);

}  // namespace shell::detail
