// libFuzzer target for the URL parser (clang++-14 -fsanitize=fuzzer,address,undefined).
//
// Checks, beyond "no crash and no sanitizer report":
// - the round trip: a URL's href parses again, to the same href and the
//   same components;
// - a failure leaves no half-built URL;
// - the query's form-urlencoded pairs decode without trouble.
// An input holding a newline is read as "base\ninput" for a second parse
// against the base (the parser removes newlines from URLs, so no URL text is
// lost by this).
//
// Only parser files are included: no <expected>, which clang 14 cannot
// compile with libstdc++ 12.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "form_urlencoded.hpp"
#include "parser.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void check(const shell::detail::UrlParseResult& result) {
    if (!result.ok()) {
        require(result.url.href().empty());
        return;
    }
    const shell::Url& url = result.url;
    auto again = shell::detail::parse_url(url.href());
    require(again.ok());
    require(again.url.href() == url.href());
    require(again.url.scheme() == url.scheme());
    require(again.url.host_kind() == url.host_kind());
    require(again.url.host() == url.host());
    require(again.url.port() == url.port());
    require(again.url.path() == url.path());
    require(again.url.query() == url.query());
    require(again.url.fragment() == url.fragment());
    require(again.url.has_opaque_path() == url.has_opaque_path());
    if (url.has_query()) (void)shell::detail::parse_form_urlencoded(url.query());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check(shell::detail::parse_url(text));

    std::size_t newline = text.find('\n');
    if (newline != std::string_view::npos) {
        auto base = shell::detail::parse_url(text.substr(0, newline));
        if (base.ok()) check(shell::detail::parse_url(text.substr(newline + 1), &base.url));
    }
    return 0;
}
