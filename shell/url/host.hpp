// Hosts: https://url.spec.whatwg.org/#hosts-(domains-and-ip-addresses)
//
// A host is a domain, an IPv4 address, an IPv6 address, an opaque host or
// an empty host. The parsers here append the host serialised
// (https://url.spec.whatwg.org/#concept-host-serializer) to the URL's href
// and return its kind.
//
// Error policy: a host that does not parse returns std::nullopt; what was
// appended to `output` is then to be dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/url_record.hpp"

namespace shell::detail {

// https://url.spec.whatwg.org/#concept-host-parser
std::optional<UrlHostKind> parse_host(std::string& output, std::string_view input, bool is_opaque);

// https://url.spec.whatwg.org/#concept-opaque-host-parser
std::optional<UrlHostKind> parse_opaque_host(std::string& output, std::string_view input);

}  // namespace shell::detail
