/*
 * Checks shell label patterns against a table of cases: "*" matches any run of characters
 * including none, "?" matches exactly one UTF-8 character, letters match case-sensitively, and the
 * whole label must fit. An empty pattern matches nothing. Parsing keeps well-formed UTF-8 patterns
 * byte for byte and refuses broken byte sequences.
 */
#include <gtest/gtest.h>

#include "shell/context.hpp"

namespace {

TEST(label_pattern_matches, wildcards_over_labels) {
    struct Case {
        const char* pattern;
        const char* label;
        bool matches;
    };
    const Case cases[] = {
        {"*", "main", true},
        {"*", "", true},
        {"**", "x", true},
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "main2", false},
        {"main", "mai", false},
        {"*_view", "delivery_view", true},
        {"*_view", "delivery_view2", false},
        {"*view*", "a_view_b", true},
        {"d?livery_view", "delivery_view", true},
        {"?", "", false},
        {"??", "é", false},          // one character, two bytes
        {"?", "é", true},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"a*a", "aaaa", true},
        {"a*", "b", false},
        {"", "", false},
        {"", "main", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::label_pattern_matches(c.pattern, c.label), c.matches)
            << '"' << c.pattern << "\" over \"" << c.label << '"';
}

// The empty pattern parses even though the matcher accepts no label for it.
TEST(label_pattern_parse, keeps_utf8_patterns_and_rejects_broken_ones) {
    for (const char* good : {"*", "main", "portal_?", "vue_é*", ""}) {
        auto parsed = shell::label_pattern_parse(good);
        ASSERT_TRUE(parsed.has_value()) << good;
        EXPECT_EQ(*parsed, good);
    }
    for (const char* bad : {"\xff", "main\xc3", "\xc0\xaf", "\xed\xa0\x80", "a\x80*"}) {
        EXPECT_FALSE(shell::label_pattern_parse(bad).has_value()) << bad;
    }
}

}  // namespace
