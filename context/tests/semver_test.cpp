/*
 * Checks shell::semver_parse against semantic-versioning rules. Each accepted text must give the
 * expected numbers and identifier lists, and must print back unchanged through text(). Each
 * rejected text must fail. The core numbers are unsigned 64-bit, so the largest such value fits
 * and one more overflows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/context.hpp"

namespace {

TEST(semver_parse, accepts_semantic_versions) {
    struct Case {
        const char* text;
        std::uint64_t major, minor, patch;
        std::vector<std::string> pre_release, build;
    };
    // Pre-release and build identifiers are kept as strings, so an over-long numeric pre-release
    // part parses even though a core number of that size would not. Hyphens inside identifiers,
    // even leading ones, are ordinary characters.
    const Case cases[] = {
        {"1.0.0", 1, 0, 0, {}, {}},
        {"0.0.0", 0, 0, 0, {}, {}},
        {"10.20.30", 10, 20, 30, {}, {}},
        {"18446744073709551615.0.1", 18446744073709551615u, 0, 1, {}, {}},
        {"1.0.0-alpha.1", 1, 0, 0, {"alpha", "1"}, {}},
        {"1.0.0-0.3.7", 1, 0, 0, {"0", "3", "7"}, {}},
        {"1.0.0-0A.00a.-", 1, 0, 0, {"0A", "00a", "-"}, {}},
        {"1.0.0-99999999999999999999999", 1, 0, 0, {"99999999999999999999999"}, {}},
        {"1.0.0+001.build-7", 1, 0, 0, {}, {"001", "build-7"}},
        {"1.2.3----RC-SNAPSHOT.12.9.1--.12+788", 1, 2, 3, {"---RC-SNAPSHOT", "12", "9", "1--", "12"}, {"788"}},
        {"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}},
        {"2.0.0+build-1-x", 2, 0, 0, {}, {"build-1-x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto version = shell::semver_parse(c.text);
        ASSERT_TRUE(version.has_value()) << version.error().text;
        EXPECT_EQ(version->major, c.major);
        EXPECT_EQ(version->minor, c.minor);
        EXPECT_EQ(version->patch, c.patch);
        EXPECT_EQ(version->pre_release, c.pre_release);
        EXPECT_EQ(version->build, c.build);
        // The round trip means the parser keeps every identifier's exact spelling, including
        // leading zeros in build parts.
        EXPECT_EQ(version->text(), c.text);
    }
}

TEST(semver_parse, rejects_what_semantic_versioning_rejects) {
    // Leading zeros are refused in core numbers and in all-digit pre-release parts. The cases
    // above still accept "0A", "00a" and the build part "001".
    for (const char* text : {
             "", "1", "1.2", "1.2.3.4", "1..3", ".1.2.3", "1.2.3.",
             "01.1.1", "1.01.1", "1.1.01", "00.0.0",                  // leading zeros
             "v1.2.3", " 1.2.3", "1.2.3 ", "1.2.3\n", "+1.2.3", "1.+2.3",
             "-1.0.0", "1.-1.0", "1.2-SNAPSHOT", "1.2.3.DEV",
             "1.2.3-", "1.2.3+", "1.2.3-+meta", "1.2.3-alpha+", "1.0.0-alpha..1",
             "1.0.0-alpha.", "1.0.0+.build",                            // empty identifiers
             "1.2.3-0123", "1.2.3-1.02", "1.2.3-00",                     // numeric pre-release zeros
             "1.0.0-alpha_beta", "1.0.0-é", "1.0.0+a+b", "1.0.0+a b",   // invalid characters
             "18446744073709551616.0.0", "0.0.99999999999999999999",    // overflow
         }) {
        EXPECT_FALSE(shell::semver_parse(text).has_value()) << '"' << text << '"';
    }
}

}  // namespace
