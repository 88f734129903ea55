// Hosts: https://url.spec.whatwg.org/#hosts-(domains-and-ip-addresses)
//
// A host is a domain, an IPv4 address, an IPv6 address, an opaque host or
// an empty host; its serialiser is serialize_host.
//
// Error policy: a host that does not parse returns std::nullopt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ipv6.hpp"

namespace shell::detail {

struct Domain {
    std::string text;  // ASCII, lower case
};
struct Ipv4Address {
    std::uint32_t value;
};
struct Ipv6Address {
    Ipv6Pieces pieces;
};
struct OpaqueHost {
    std::string text;  // non-empty, percent-encoded
};
struct EmptyHost {};

using Host = std::variant<Domain, Ipv4Address, Ipv6Address, OpaqueHost, EmptyHost>;

// https://url.spec.whatwg.org/#concept-host-parser
std::optional<Host> parse_host(std::string_view input, bool is_opaque);

// https://url.spec.whatwg.org/#concept-opaque-host-parser
std::optional<Host> parse_opaque_host(std::string_view input);

// https://url.spec.whatwg.org/#concept-host-serializer (appends)
void serialize_host(std::string& output, const Host& host);

}  // namespace shell::detail
