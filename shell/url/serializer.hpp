// URL serialisation: https://url.spec.whatwg.org/#url-serializing
//
// UrlBuilder is the one place that writes shell::Url's offsets; it also reads
// a Url back into a record (for the parser's base URL).
#pragma once

#include <optional>

#include "record.hpp"
#include "shell/url_record.hpp"

namespace shell::detail {

struct UrlBuilder {
    // https://url.spec.whatwg.org/#concept-url-serializer (exclude fragment
    // false). Fails only when the href would not fit the 32-bit offsets.
    static std::optional<Url> build(const UrlRecord& record);
    // The record whose serialisation `url` is.
    static UrlRecord to_record(const Url& url);
};

}  // namespace shell::detail
