// The shell's URL operations (shell/url.hpp) over the internal parser.
// The only file of the URL library that sees <expected> (through
// shell/error.hpp); see parser.hpp for why.
#include "shell/url.hpp"

#include "form_urlencoded.hpp"
#include "parser.hpp"

namespace shell {

Result<Url> url_parse(std::string_view input, const Url* base) {
    auto result = detail::parse_url(input, base);
    if (!result.ok()) return fail("invalid URL: " + std::string(detail::describe(result.error)));
    return std::move(result.url);
}

std::string_view url_scheme(const Url& url) noexcept { return url.scheme(); }

std::optional<std::string_view> url_host(const Url& url) noexcept {
    if (!url.has_host()) return std::nullopt;
    return url.host();
}

std::vector<std::pair<std::string, std::string>> url_query_pairs(const Url& url) {
    if (!url.has_query()) return {};
    return detail::parse_form_urlencoded(url.query());
}

const std::string& url_text(const Url& url) noexcept { return url.href(); }

}  // namespace shell
