// IPv4 addresses in hosts. https://url.spec.whatwg.org/#concept-ipv4
//
// Error policy: a parse that fails returns std::nullopt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell::detail {

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input) noexcept;

// https://url.spec.whatwg.org/#concept-ipv4-parser
std::optional<std::uint32_t> parse_ipv4_address(std::string_view input) noexcept;

// https://url.spec.whatwg.org/#concept-ipv4-serializer
void serialize_ipv4_address(std::string& output, std::uint32_t address);

}  // namespace shell::detail
