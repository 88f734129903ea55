// Domain to ASCII: https://url.spec.whatwg.org/#concept-domain-to-ascii
//
// UTS #46 ToASCII (https://www.unicode.org/reports/tr46/) with the URL
// Standard's settings (beStrict false): UseSTD3ASCIIRules=false,
// CheckHyphens=false, CheckBidi=true, CheckJoiners=true,
// Transitional_Processing=false, VerifyDnsLength=false,
// IgnoreInvalidPunycode=false.
//
// An ASCII domain is only lower-cased (the standard's step 1); it never
// reaches the UTS #46 processing.
//
// Error policy: failure returns std::nullopt.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell::detail {

// `domain` is valid UTF-8 (the host parser decodes it first). The result is
// non-empty and has no forbidden domain code point.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// https://url.spec.whatwg.org/#forbidden-host-code-point
constexpr bool is_forbidden_host_code_point(int c) noexcept {
    switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
        return true;
    default:
        return false;
    }
}

// https://url.spec.whatwg.org/#forbidden-domain-code-point
// "A forbidden host code point, a C0 control, U+0025 (%), or U+007F DELETE."
constexpr bool is_forbidden_domain_code_point(int c) noexcept {
    return is_forbidden_host_code_point(c) || (c >= 0 && c <= 0x1F) || c == '%' || c == 0x7F;
}

}  // namespace shell::detail
