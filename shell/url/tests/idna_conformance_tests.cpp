// The Unicode IDNA conformance cases (IdnaTestV2, in the web-platform-tests'
// form for the URL Standard's host parser) as one table test: each case
// parses "https://" + input + "/x" and must give the expected host, or fail
// where the expected output is null.
//
// The data file is tests/data/IdnaTestV2.json (IDNA_TEST_DATA, set by
// CMake); the test fails when it cannot be read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "parser.hpp"
#include "test_support.hpp"

namespace shell::test {
namespace {

// Marks the inputs that held a lone surrogate: no UTF-8 text can carry one,
// so those cases are skipped (U+FDD0 is a noncharacter that no case holds).
constexpr std::string_view lone_surrogate_marker = "\xEF\xB7\x90";

// JSON text with each lone surrogate escape replaced by the marker's escape.
std::string mark_lone_surrogates(const std::string& text) {
    auto escape_at = [&](std::size_t i) -> long {
        if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
        return std::stol(text.substr(i + 2, 4), nullptr, 16);
    };
    std::string output;
    output.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            output += "\\\\";
            ++i;
            continue;
        }
        long unit = escape_at(i);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            long next = escape_at(i + 6);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                output.append(text, i, 12);
                i += 11;
            } else {
                output += "\\uFDD0";
                i += 5;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            output += "\\uFDD0";
            i += 5;
        } else {
            output.push_back(text[i]);
        }
    }
    return output;
}

// The cases this parser does not pass, each with its reason.
const std::map<std::string, std::string, std::less<>> known_failures = {
    // "https:///x" is a URL whose host is "x": an empty domain cannot be
    // written into a URL, so this case cannot be tested through the parser.
    {"", "an empty input cannot be tested through a URL"},
    // U+3E8AC is unassigned in the Unicode version of the test data and
    // assigned (valid) in the newer one of the mapping table, so the label
    // that holds it is valid here.
    {"\xF0\xBE\xA2\xAC\xE3\x80\x82\xDC\xA9\xE3\x80\x82\xE1\x84\x8D\xE1\x85\xB3\xE1\x86\xAC" "5",
     "U+3E8AC is assigned in the mapping table's newer Unicode version"},
    {"\xF0\xBE\xA2\xAC\xE3\x80\x82\xDC\xA9\xE3\x80\x82\xEC\xAF\x99" "5",
     "U+3E8AC is assigned in the mapping table's newer Unicode version"},
};

TEST(idna_conformance, every_usable_case_gives_the_expected_host_or_failure) {
    std::ifstream file(IDNA_TEST_DATA);
    ASSERT_TRUE(file) << "cannot read " << IDNA_TEST_DATA;
    std::stringstream raw;
    raw << file.rdbuf();
    ASSERT_EQ(raw.str().find("\\uFDD0"), std::string::npos);
    const auto cases = nlohmann::json::parse(mark_lone_surrogates(raw.str()));

    int usable = 0;
    int passed = 0;
    std::map<std::string, std::string> unexpected;
    std::size_t known_seen = 0;
    for (const auto& item : cases) {
        if (!item.is_object()) continue;  // comments
        const std::string input = item.at("input").get<std::string>();
        if (input.find(lone_surrogate_marker) != std::string::npos) continue;
        ++usable;
        const auto& expected = item.at("output");
        auto result = detail::parse_url("https://" + input + "/x");
        std::string got = result.ok() ? std::string(result.url.host()) : "<failure>";
        std::string want = expected.is_null() ? "<failure>" : expected.get<std::string>();
        if (got == want) {
            ++passed;
            EXPECT_FALSE(known_failures.contains(input)) << printable(input) << " passes now";
            continue;
        }
        if (known_failures.contains(input)) {
            ++known_seen;
            continue;
        }
        unexpected.emplace(input, "got " + printable(got) + ", want " + printable(want));
    }
    EXPECT_EQ(usable, 2669);
    EXPECT_EQ(known_seen, known_failures.size());
    for (const auto& [input, message] : unexpected) ADD_FAILURE() << '"' << printable(input) << "\": " << message;
    EXPECT_EQ(passed + static_cast<int>(known_seen), usable);
}

}  // namespace
}  // namespace shell::test
