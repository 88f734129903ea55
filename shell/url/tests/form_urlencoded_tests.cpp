// The application/x-www-form-urlencoded parser behind url_query_pairs.
#include "form_urlencoded.hpp"

#include <gtest/gtest.h>

namespace shell::test {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs parse(std::string_view text) {
    std::string exact(text);  // std::string: ASan still sees its end
    return detail::parse_form_urlencoded(exact);
}

TEST(form_urlencoded, splits_on_ampersand_and_skips_empty_pieces) {
    EXPECT_EQ(parse(""), Pairs{});
    EXPECT_EQ(parse("&&"), Pairs{});
    EXPECT_EQ(parse("a=1&&b=2&"), (Pairs{{"a", "1"}, {"b", "2"}}));
}

TEST(form_urlencoded, splits_each_piece_at_its_first_equals_sign) {
    EXPECT_EQ(parse("a=b=c"), (Pairs{{"a", "b=c"}}));
    EXPECT_EQ(parse("a"), (Pairs{{"a", ""}}));
    EXPECT_EQ(parse("=x"), (Pairs{{"", "x"}}));
    EXPECT_EQ(parse("a="), (Pairs{{"a", ""}}));
    EXPECT_EQ(parse("="), (Pairs{{"", ""}}));
}

TEST(form_urlencoded, decodes_plus_and_percent_escapes) {
    EXPECT_EQ(parse("q=a+b%20c%2Bd"), (Pairs{{"q", "a b c+d"}}));
    EXPECT_EQ(parse("u%72l=x"), (Pairs{{"url", "x"}}));  // names are compared after decoding
    EXPECT_EQ(parse("a=%zz%4"), (Pairs{{"a", "%zz%4"}}));
    EXPECT_EQ(parse("a=%26%3D%23"), (Pairs{{"a", "&=#"}}));
    EXPECT_EQ(parse("url=https%3A%2F%2Fexample.com%2F%3Fa%3D1%26b%3D2"),
              (Pairs{{"url", "https://example.com/?a=1&b=2"}}));
}

TEST(form_urlencoded, turns_invalid_utf8_into_replacement_characters) {
    EXPECT_EQ(parse("a=%C3%BC"), (Pairs{{"a", "\xC3\xBC"}}));
    EXPECT_EQ(parse("a=%FF"), (Pairs{{"a", "\xEF\xBF\xBD"}}));
    // One U+FFFD per maximal ill-formed subsequence (Encoding Standard).
    EXPECT_EQ(parse("a=%E2%82"), (Pairs{{"a", "\xEF\xBF\xBD"}}));
    EXPECT_EQ(parse("a=%E2%82x"), (Pairs{{"a", "\xEF\xBF\xBDx"}}));
    EXPECT_EQ(parse("a=%C0%AF"), (Pairs{{"a", "\xEF\xBF\xBD\xEF\xBF\xBD"}}));
    EXPECT_EQ(parse("a=%ED%A0%80"), (Pairs{{"a", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}));  // a surrogate
    EXPECT_EQ(parse("a=%F4%90%80%80"), (Pairs{{"a", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}));
}

}  // namespace
}  // namespace shell::test
