// Semantic Versioning 2.0.0: https://semver.org/spec/v2.0.0.html
//
//   <valid semver> ::= <version core> ["-" <pre-release>] ["+" <build>]
//   <version core> ::= <numeric identifier> "." <numeric identifier> "." <numeric identifier>
//
// Numeric identifiers have no leading zeros; pre-release and build
// identifiers are non-empty runs of [0-9A-Za-z-], and a pre-release
// identifier made of digits only is numeric, so it has no leading zeros
// either. The three core numbers must fit an unsigned 64-bit integer.
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "shell/context.hpp"

namespace shell {
namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) noexcept {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view text) noexcept {
    for (char c : text)
        if (!is_digit(c)) return false;
    return true;
}

std::unexpected<Error> invalid(std::string_view text, std::string_view why) {
    return fail("invalid semantic version \"" + std::string(text) + "\": " + std::string(why));
}

// <numeric identifier> ::= "0" | <positive digit> [<digits>]
Result<std::uint64_t> parse_numeric_identifier(std::string_view whole, std::string_view part) {
    if (part.empty() || !all_digits(part)) return invalid(whole, "a version number is not a number");
    if (part.size() > 1 && part.front() == '0')
        return invalid(whole, "a version number has a leading zero");
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc() || end != part.data() + part.size())
        return invalid(whole, "a version number does not fit 64 bits");
    return value;
}

// Dot-separated identifiers; `pre_release` adds the numeric leading-zero rule.
Result<std::vector<std::string>> parse_identifiers(std::string_view whole, std::string_view part,
                                                   bool pre_release) {
    std::vector<std::string> identifiers;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = part.find('.', start);
        std::string_view identifier = part.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (identifier.empty()) return invalid(whole, "an identifier is empty");
        for (char c : identifier)
            if (!is_identifier_char(c)) return invalid(whole, "an identifier holds an invalid character");
        if (pre_release && identifier.size() > 1 && identifier.front() == '0' && all_digits(identifier))
            return invalid(whole, "a numeric pre-release identifier has a leading zero");
        identifiers.emplace_back(identifier);
        if (dot == std::string_view::npos) return identifiers;
        start = dot + 1;
    }
}

void append_identifiers(std::string& text, char lead, const std::vector<std::string>& identifiers) {
    if (identifiers.empty()) return;
    text.push_back(lead);
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
        if (i > 0) text.push_back('.');
        text.append(identifiers[i]);
    }
}

}  // namespace

Result<SemVer> semver_parse(std::string_view text) {
    // The build metadata starts at the first '+', the pre-release at the first
    // '-' before it (a '-' inside the build metadata is an identifier character).
    std::string_view rest = text;
    std::string_view build;
    bool has_build = false;
    if (std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        build = rest.substr(plus + 1);
        rest = rest.substr(0, plus);
        has_build = true;
    }
    std::string_view pre_release;
    bool has_pre_release = false;
    if (std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        pre_release = rest.substr(dash + 1);
        rest = rest.substr(0, dash);
        has_pre_release = true;
    }

    SemVer version;
    std::uint64_t* numbers[] = {&version.major, &version.minor, &version.patch};
    std::size_t start = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        std::size_t dot = rest.find('.', start);
        bool last = i == 2;
        if (last != (dot == std::string_view::npos))
            return invalid(text, "the version core is not MAJOR.MINOR.PATCH");
        std::string_view part = rest.substr(start, last ? std::string_view::npos : dot - start);
        auto number = parse_numeric_identifier(text, part);
        if (!number) return std::unexpected(number.error());
        *numbers[i] = *number;
        start = dot + 1;
    }

    if (has_pre_release) {
        auto identifiers = parse_identifiers(text, pre_release, true);
        if (!identifiers) return std::unexpected(identifiers.error());
        version.pre_release = std::move(*identifiers);
    }
    if (has_build) {
        auto identifiers = parse_identifiers(text, build, false);
        if (!identifiers) return std::unexpected(identifiers.error());
        version.build = std::move(*identifiers);
    }
    return version;
}

std::string SemVer::text() const {
    std::string text = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
    append_identifiers(text, '-', pre_release);
    append_identifiers(text, '+', build);
    return text;
}

}  // namespace shell
