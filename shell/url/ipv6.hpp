// IPv6 addresses in hosts. https://url.spec.whatwg.org/#concept-ipv6
//
// Error policy: a parse that fails returns std::nullopt.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell::detail {

using Ipv6Pieces = std::array<std::uint16_t, 8>;

// https://url.spec.whatwg.org/#concept-ipv6-parser
// `input` is the text between "[" and "]".
std::optional<Ipv6Pieces> parse_ipv6_address(std::string_view input) noexcept;

// https://url.spec.whatwg.org/#concept-ipv6-serializer
// Appends the address without the brackets.
void serialize_ipv6_address(std::string& output, const Ipv6Pieces& address);

}  // namespace shell::detail
