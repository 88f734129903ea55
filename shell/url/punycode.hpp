// Punycode (RFC 3492), for the "xn--" labels of domain names.
//
// Error policy: bad input or arithmetic overflow returns false / nullopt.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::detail {

// https://www.rfc-editor.org/rfc/rfc3492#section-6.2 (no "xn--" prefix).
// Fails on overflow, on non-ASCII input and on values that are not Unicode
// scalar values.
std::optional<std::u32string> punycode_decode(std::string_view input);

// https://www.rfc-editor.org/rfc/rfc3492#section-6.3; appends to `output`
// (lower-case digits, no "xn--" prefix).
bool punycode_encode(std::u32string_view input, std::string& output);

}  // namespace shell::detail
