// Percent-encoding and percent-decoding for the URL parser.
// https://url.spec.whatwg.org/#percent-encoded-bytes
//
// Error policy: none of these can fail.
// This header must not include <expected> (the fuzz build uses clang 14).
#pragma once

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
bool in_encode_set(unsigned char byte, EncodeSet set) noexcept;

// https://url.spec.whatwg.org/#string-utf-8-percent-encode
// Appends `input`, UTF-8, percent-encoded with `set`, to `output`.
void percent_encode_append(std::string& output, std::string_view input, EncodeSet set);
void percent_encode_byte_append(std::string& output, unsigned char byte, EncodeSet set);

// https://url.spec.whatwg.org/#percent-decode
std::string percent_decode(std::string_view input);

}  // namespace shell::detail
