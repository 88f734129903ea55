// URLs, parsed by the WHATWG URL Standard (https://url.spec.whatwg.org/).
//
// A Url is one normalised href with component offsets; the accessors return
// views into it and never allocate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/error.hpp"

namespace shell {

class Url;

// https://url.spec.whatwg.org/#concept-basic-url-parser (no state override).
Result<Url> url_parse(std::string_view input, const Url* base = nullptr);

// The scheme, lower case, without the ":".
std::string_view url_scheme(const Url& url) noexcept;

// The serialised host (domain, IPv4, "[IPv6]", opaque or empty host), or
// nothing when the URL has no host.
std::optional<std::string_view> url_host(const Url& url) noexcept;

// The query's application/x-www-form-urlencoded name/value pairs, decoded,
// in order. No query gives no pairs.
std::vector<std::pair<std::string, std::string>> url_query_pairs(const Url& url);

// The href: the URL's full serialisation.
const std::string& url_text(const Url& url) noexcept;

}  // namespace shell

#include "shell/url_record.hpp"
