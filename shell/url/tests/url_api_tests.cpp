// The shell's URL operations (shell/url.hpp): url_parse, url_scheme,
// url_host, url_query_pairs and url_text, as the workstation uses them.
#include "shell/url.hpp"

#include <gtest/gtest.h>

#include <type_traits>

#include "test_support.hpp"

namespace shell::test {
namespace {

static_assert(noexcept(url_scheme(std::declval<const Url&>())));
static_assert(noexcept(url_host(std::declval<const Url&>())));
static_assert(noexcept(url_text(std::declval<const Url&>())));

Url parsed(std::string_view text) {
    ExactBuffer buffer(text);
    auto result = url_parse(buffer.view());
    EXPECT_TRUE(result.has_value()) << printable(text);
    return result ? std::move(*result) : Url{};
}

TEST(url_parse, gives_the_url_or_a_clear_error) {
    auto ok = url_parse("https://delivery.velmorant.shop/orders?id=12");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(url_text(*ok), "https://delivery.velmorant.shop/orders?id=12");

    auto missing = url_parse("not a url");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text, "invalid URL: the text has no scheme and is not a relative URL");
    EXPECT_EQ(url_parse("https://x:99999/").error().text, "invalid URL: the URL's port is out of range");
    EXPECT_EQ(url_parse("https://x:8o/").error().text, "invalid URL: the URL's port is not a number");
    EXPECT_EQ(url_parse("https://a b/").error().text, "invalid URL: the URL's host is not valid");
    EXPECT_EQ(url_parse("https://").error().text, "invalid URL: the URL has no host");
}

TEST(url_parse, resolves_against_a_base) {
    Url base = parsed("https://admin.velmorant.shop/products/list?page=2");
    auto relative = url_parse("../edit#7", &base);
    ASSERT_TRUE(relative.has_value());
    EXPECT_EQ(url_text(*relative), "https://admin.velmorant.shop/edit#7");
}

TEST(url_scheme, is_lower_case_without_the_colon) {
    EXPECT_EQ(url_scheme(parsed("HTTPS://x/")), "https");
    EXPECT_EQ(url_scheme(parsed("VelMorant-Action://open-url")), "velmorant-action");
    EXPECT_EQ(url_scheme(parsed("mailto:someone@example.com")), "mailto");
    EXPECT_EQ(url_scheme(Url{}), "");
}

TEST(url_host, is_a_view_of_the_serialised_host_inside_the_href) {
    Url url = parsed("https://user:pw@Pay.Velmorant.SHOP:8443/x");
    auto host = url_host(url);
    ASSERT_TRUE(host.has_value());
    EXPECT_EQ(*host, "pay.velmorant.shop");
    // No copy: the view points into the stored href.
    const std::string& href = url_text(url);
    EXPECT_GE(host->data(), href.data());
    EXPECT_LE(host->data() + host->size(), href.data() + href.size());

    EXPECT_EQ(url_host(parsed("http://[0:0::1]/")), "[::1]");
    EXPECT_EQ(url_host(parsed("http://0x7f.1/")), "127.0.0.1");
    EXPECT_EQ(url_host(parsed("https://b\xC3\xBC" "cher.example/")), "xn--bcher-kva.example");
    EXPECT_EQ(url_host(parsed("file:///etc/hosts")), "");  // the empty host
    EXPECT_EQ(url_host(parsed("mailto:a@b")), std::nullopt);
    EXPECT_EQ(url_host(parsed("velmorant-action:open-url?url=x")), std::nullopt);
    EXPECT_EQ(url_host(Url{}), std::nullopt);
}

TEST(url_host, keeps_an_action_as_written) {
    // A non-special scheme keeps its (opaque) host as written;
    // user information and port are not part of it.
    EXPECT_EQ(url_host(parsed("velmorant-action://Product-Edit?url=x")), "Product-Edit");
    EXPECT_EQ(url_host(parsed("velmorant-action://me:pw@open-url:99?url=x")), "open-url");
    EXPECT_EQ(url_host(parsed("velmorant-action://?url=x")), "");
}

TEST(url_query_pairs, decodes_the_action_parameter) {
    Url url = parsed("velmorant-action://open-url?url=https%3A%2F%2Fexample.com%2F%3Fa%3D1%26b%3D2&x=1#frag");
    auto pairs = url_query_pairs(url);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].first, "url");
    EXPECT_EQ(pairs[0].second, "https://example.com/?a=1&b=2");
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"x", "1"}));

    EXPECT_TRUE(url_query_pairs(parsed("velmorant-action://open-url")).empty());
    EXPECT_TRUE(url_query_pairs(parsed("velmorant-action://open-url?")).empty());
    auto empty_first = url_query_pairs(parsed("velmorant-action://switch-portal?url=&url=pay"));
    ASSERT_EQ(empty_first.size(), 2u);
    EXPECT_EQ(empty_first[0].second, "");
    // The parser percent-encodes a space in the query; the pairs decode it.
    auto spaced = url_query_pairs(parsed("velmorant-action://switch-portal?url=a b+c"));
    ASSERT_EQ(spaced.size(), 1u);
    EXPECT_EQ(spaced[0].second, "a b c");
}

TEST(url_text, is_the_normalised_href) {
    // A path with a space or a quotation mark is percent-encoded.
    EXPECT_EQ(url_text(parsed("https://example.com/a b\"c")), "https://example.com/a%20b%22c");
    EXPECT_EQ(url_text(parsed("HTTP://EXAMPLE.com:80/./a/../b")), "http://example.com/b");
    EXPECT_EQ(url_text(parsed("  https://example.com/\t\n  ")), "https://example.com/");
}

// The URL Standard as of 2025 differs here from older implementations;
// these rows follow the standard's text.
TEST(url_parse, follows_recent_changes_of_the_standard) {
    // Opaque path state: a space right before "?" or "#" is written "%20",
    // so that the href survives a round trip once the query is removed.
    EXPECT_EQ(parse_exact("sc:space ?query").url.href(), "sc:space%20?query");
    EXPECT_EQ(parse_exact("data:space #fragment").url.href(), "data:space%20#fragment");
    EXPECT_EQ(parse_exact("sc:a  ?q").url.href(), "sc:a %20?q");
    EXPECT_EQ(parse_exact("sc:a b").url.href(), "sc:a b");
    // The path percent-encode set holds U+005E (^).
    EXPECT_EQ(parse_exact("http://h/a^b").url.href(), "http://h/a%5Eb");
    EXPECT_EQ(parse_exact("sc://h/a^b").url.href(), "sc://h/a%5Eb");
}

TEST(url_parse, reads_ill_formed_utf8_as_replacement_characters) {
    auto result = parse_exact("https://example.com/\xFF?\xC3#\xE2\x82");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.url.href(), "https://example.com/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD");
    expect_round_trip(result.url);
    EXPECT_FALSE(parse_exact("https://\xFF/").ok());  // U+FFFD is not a valid domain code point
}

TEST(url_parse, handles_long_inputs) {
    std::string long_path = "https://example.com/" + std::string(100000, 'a') + "?" + std::string(100000, '%');
    auto result = parse_exact(long_path);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.url.href().size(), long_path.size());
    std::string dots = "https://example.com";
    for (int i = 0; i < 10000; ++i) dots += "/a/..";
    EXPECT_EQ(parse_exact(dots).url.href(), "https://example.com/");
    std::string long_port = "http://h:" + std::string(1000, '0') + "80/";
    EXPECT_EQ(parse_exact(long_port).url.href(), "http://h/");
}

TEST(url_record, exposes_each_component) {
    auto result = parse_exact("https://us%20er:p@ss@Host.Example:8080/p/a/t/h?que ry#frag ment");
    ASSERT_TRUE(result.ok());
    const Url& url = result.url;
    EXPECT_EQ(url.href(), "https://us%20er:p%40ss@host.example:8080/p/a/t/h?que%20ry#frag%20ment");
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.username(), "us%20er");
    EXPECT_EQ(url.password(), "p%40ss");
    EXPECT_EQ(url.host(), "host.example");
    EXPECT_EQ(url.port(), 8080);
    EXPECT_EQ(url.path(), "/p/a/t/h");
    EXPECT_EQ(url.query(), "que%20ry");
    EXPECT_EQ(url.fragment(), "frag%20ment");

    auto bare = parse_exact("sc:/.//x");  // "/." keeps "//x" from reading as a host
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare.url.href(), "sc:/.//x");
    EXPECT_EQ(bare.url.path(), "//x");
    EXPECT_FALSE(bare.url.has_host());
    EXPECT_FALSE(bare.url.has_query());
    EXPECT_FALSE(bare.url.has_fragment());
    expect_round_trip(bare.url);

    auto empty_parts = parse_exact("http://h/?#");
    ASSERT_TRUE(empty_parts.ok());
    EXPECT_TRUE(empty_parts.url.has_query());
    EXPECT_TRUE(empty_parts.url.has_fragment());
    EXPECT_EQ(empty_parts.url.query(), "");
    EXPECT_EQ(empty_parts.url.username(), "");
    EXPECT_EQ(empty_parts.url.password(), "");
    EXPECT_EQ(empty_parts.url.port(), std::nullopt);
}

TEST(url_record, a_base_with_every_component_survives_being_read_back) {
    // The parser reads a base URL back from its href and offsets.
    const char* bases[] = {
        "https://u:p@[2001:db8::1]:8443/a/b?q#f", "https://1.2.3.4/a/", "sc://opaque.Host/x/y?q",
        "sc:/.//double", "file:///C:/dir/file", "file://server/share/", "mailto:opaque?q#f", "sc://",
    };
    for (const char* base : bases) {
        auto b = parse_exact(base);
        ASSERT_TRUE(b.ok()) << base;
        std::string expected = b.url.href();
        if (b.url.has_fragment()) expected.erase(expected.find('#'));
        auto same = detail::parse_url("", &b.url);
        // Against an opaque path only a fragment resolves (no-scheme state).
        ASSERT_EQ(same.ok(), !b.url.has_opaque_path()) << base;
        if (same.ok()) {
            EXPECT_EQ(same.url.href(), expected) << base;
        }
        auto fragment = detail::parse_url("#z", &b.url);
        ASSERT_TRUE(fragment.ok()) << base;
        EXPECT_EQ(fragment.url.href(), expected + "#z") << base;
    }
}

}  // namespace
}  // namespace shell::test
