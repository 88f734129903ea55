// Helpers shared by the URL tests.
//
// Every input is copied into a heap buffer of exactly its size before it
// reaches the parser, so AddressSanitizer reports any read past its end.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "parser.hpp"

namespace shell::test {

using namespace std::string_view_literals;

inline constexpr std::nullopt_t none = std::nullopt;

// One row of a parser table: input, optional base URL, and the expected
// href (none: the input does not parse).
struct UrlCase {
    std::string_view input;
    std::optional<std::string_view> base;
    std::optional<std::string_view> href;
};

// Escapes a text for a readable test name or failure message.
inline std::string printable(std::string_view text) {
    std::string out;
    static constexpr char hex[] = "0123456789ABCDEF";
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out.push_back(c);
        } else {
            out += "\\x";
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 0xF]);
        }
    }
    return out;
}

inline std::ostream& operator<<(std::ostream& os, const UrlCase& c) {
    os << '"' << printable(c.input) << '"';
    if (c.base) os << " against \"" << printable(*c.base) << '"';
    return os;
}

// A copy of `text` in a heap buffer of exactly text.size() bytes.
class ExactBuffer {
public:
    explicit ExactBuffer(std::string_view text)
        : size_(text.size()), data_(new char[text.size() == 0 ? 1 : text.size()]) {
        if (size_ != 0) std::memcpy(data_.get(), text.data(), size_);
    }
    // An empty text still points at a live (one-byte) allocation, but the
    // view says zero bytes, so any read is past its end.
    std::string_view view() const { return {data_.get(), size_}; }

private:
    std::size_t size_;
    std::unique_ptr<char[]> data_;
};

// Parses `input` (against `base`, itself parsed first) from exact buffers.
inline detail::UrlParseResult parse_exact(std::string_view input, std::optional<std::string_view> base = none) {
    std::optional<Url> base_url;
    if (base) {
        ExactBuffer base_buffer(*base);
        auto parsed = detail::parse_url(base_buffer.view());
        EXPECT_TRUE(parsed.ok()) << "base does not parse: " << printable(*base);
        if (!parsed.ok()) return parsed;
        base_url = std::move(parsed.url);
    }
    ExactBuffer buffer(input);
    return detail::parse_url(buffer.view(), base_url ? &*base_url : nullptr);
}

// The round trip: parsing a URL's href gives the same href, and the same
// components.
inline void expect_round_trip(const Url& url) {
    auto again = parse_exact(url.href());
    ASSERT_TRUE(again.ok()) << "href does not parse again: " << printable(url.href());
    EXPECT_EQ(again.url.href(), url.href());
    EXPECT_EQ(again.url.scheme(), url.scheme());
    EXPECT_EQ(again.url.host_kind(), url.host_kind());
    EXPECT_EQ(again.url.host(), url.host());
    EXPECT_EQ(again.url.port(), url.port());
    EXPECT_EQ(again.url.path(), url.path());
    EXPECT_EQ(again.url.query(), url.query());
    EXPECT_EQ(again.url.fragment(), url.fragment());
}

// Checks one table row: the href, or the failure (with an empty Url), and
// the round trip.
inline void check_case(const UrlCase& c) {
    auto result = parse_exact(c.input, c.base);
    if (!c.href) {
        EXPECT_FALSE(result.ok()) << "parsed to " << printable(result.url.href());
        EXPECT_TRUE(result.url.href().empty()) << "a failure must not leave a half-built URL";
        return;
    }
    ASSERT_TRUE(result.ok()) << "failed: " << detail::describe(result.error);
    EXPECT_EQ(result.url.href(), *c.href);
    expect_round_trip(result.url);
}

}  // namespace shell::test
