// Wildcard patterns over window and web-view labels.
//
// "*" matches any run of characters (none included), "?" exactly one
// character; every other character matches itself. Characters are Unicode
// scalar values in UTF-8, so "?" never splits a multi-byte character. A
// pattern must be valid UTF-8; a label is taken as it comes, each byte that
// does not start a valid sequence counting as one character.
#include <cstddef>
#include <string>
#include <string_view>

#include "shell/context.hpp"

namespace shell {
namespace {

// Length of the well-formed UTF-8 sequence at `at` (RFC 3629), or 0.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) noexcept {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;         // no overlong forms
        if (lead == 0xED) high = 0x9F;        // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;         // no overlong forms
        if (lead == 0xF4) high = 0x8F;        // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (at + 1 >= text.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = at + 2; i < at + length; ++i)
        if (!continuation(i)) return 0;
    return length;
}

// One character of a label: a UTF-8 sequence, or a lone byte.
std::size_t character_length(std::string_view text, std::size_t at) noexcept {
    std::size_t length = utf8_sequence_length(text, at);
    return length == 0 ? 1 : length;
}

}  // namespace

Result<std::string> label_pattern_parse(std::string_view pattern) {
    for (std::size_t at = 0; at < pattern.size();) {
        std::size_t length = utf8_sequence_length(pattern, at);
        if (length == 0) return fail("invalid label pattern: not UTF-8 at byte " + std::to_string(at));
        at += length;
    }
    return std::string(pattern);
}

bool label_pattern_matches(std::string_view pattern, std::string_view label) noexcept {
    if (pattern.empty()) return false;
    // Greedy matching with one backtrack point: the latest '*' and the label
    // position it was tried at. Linear in practice, quadratic at worst.
    std::size_t p = 0, l = 0;
    std::size_t star = std::string_view::npos, star_label = 0;
    while (l < label.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = ++p;
            star_label = l;
            continue;
        }
        if (p < pattern.size()) {
            std::size_t label_length = character_length(label, l);
            if (pattern[p] == '?') {
                ++p;
                l += label_length;
                continue;
            }
            std::size_t pattern_length = character_length(pattern, p);
            if (pattern_length == label_length && pattern.substr(p, pattern_length) == label.substr(l, label_length)) {
                p += pattern_length;
                l += label_length;
                continue;
            }
        }
        if (star == std::string_view::npos) return false;
        // Let the latest '*' swallow one more character and retry after it.
        star_label += character_length(label, star_label);
        l = star_label;
        p = star;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace shell
