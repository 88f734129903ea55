// The basic URL parser: https://url.spec.whatwg.org/#concept-basic-url-parser
//
// Error policy: a text that does not parse gives an error code and an empty
// Url, never a half-built one. Only validation errors that make the standard
// return failure are reported; the others do not change the result and are
// not tracked.
//
// Internal to shell/url: this header and the parser sources must not include
// <expected> or shell/error.hpp (the fuzz build uses clang 14, which cannot
// compile libstdc++'s <expected>); the public wrapper is url.cpp.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/url_record.hpp"

namespace shell::detail {

// The validation errors (https://url.spec.whatwg.org/#validation-error)
// after which the parser returns failure, grouped where the caller needs no
// finer word.
enum class UrlError : std::uint8_t {
    none,
    input_too_long,                   // over max_url_input_length (not in the standard)
    missing_scheme_non_relative_url,  // no scheme, and no usable base URL
    host_missing,                     // "https://" or "https://user@" with no host
    host_invalid,                     // the host parser failed (domain, IPv4, IPv6 or opaque)
    port_out_of_range,                // port above 65535
    port_invalid,                     // port with a non-digit
};

// Inputs longer than this fail with input_too_long, so that every offset of
// the href fits in 32 bits whatever the percent-encoding adds.
inline constexpr std::size_t max_url_input_length = std::size_t{256} << 20;

struct UrlParseResult {
    Url url;  // empty unless error is none
    UrlError error = UrlError::none;
    bool ok() const noexcept { return error == UrlError::none; }
};

// The basic URL parser with no encoding override (UTF-8), no url and no
// state override. `input` may be any bytes: ill-formed UTF-8 is first
// decoded to U+FFFD, as a browser's text would be.
UrlParseResult parse_url(std::string_view input, const Url* base = nullptr);

// A short English description of the error, for messages.
std::string_view describe(UrlError error) noexcept;

}  // namespace shell::detail
