// Hosts. See host.hpp.
#include "host.hpp"

#include <array>

#include "ascii.hpp"
#include "idna.hpp"
#include "ipv4.hpp"
#include "ipv6.hpp"
#include "percent_encode.hpp"
#include "utf8.hpp"

namespace shell::detail {

namespace {

// is_forbidden_domain_code_point for each ASCII byte.
constexpr std::array<bool, 128> forbidden_domain_bytes = [] {
    std::array<bool, 128> table{};
    for (int c = 0; c < 128; ++c) table[static_cast<std::size_t>(c)] = is_forbidden_domain_code_point(c);
    return table;
}();

// The host serialiser's step 3 for a domain, and the IPv4 case of the host
// parser's step 7, on `ascii_domain` (a result of domain to ASCII).
std::optional<UrlHostKind> finish_domain(std::string& output, std::string_view ascii_domain) {
    // 7. If asciiDomain ends in a number, then return the result of IPv4
    //    parsing asciiDomain.
    if (ends_in_a_number(ascii_domain)) {
        auto address = parse_ipv4_address(ascii_domain);
        if (!address) return std::nullopt;
        // Host serialiser, 1. If host is an IPv4 address, return the result
        // of running the IPv4 serializer on host.
        serialize_ipv4_address(output, *address);
        return UrlHostKind::ipv4;
    }
    // 8. Return asciiDomain. (Serialiser, 3. ... return host.)
    output += ascii_domain;
    return UrlHostKind::domain;
}

}  // namespace

// https://url.spec.whatwg.org/#concept-host-parser
std::optional<UrlHostKind> parse_host(std::string& output, std::string_view input, bool is_opaque) {
    // 1. If input starts with U+005B ([), then:
    if (!input.empty() && input.front() == '[') {
        // 1. If input does not end with U+005D (]), IPv6-unclosed validation
        //    error, return failure.
        if (input.size() < 2 || input.back() != ']') return std::nullopt;
        // 2. Return the result of IPv6 parsing input with its leading U+005B
        //    ([) and trailing U+005D (]) removed.
        auto address = parse_ipv6_address(input.substr(1, input.size() - 2));
        if (!address) return std::nullopt;
        // Host serialiser, 2. If host is an IPv6 address, return U+005B ([),
        // followed by the result of running the IPv6 serializer on host,
        // followed by U+005D (]).
        output.push_back('[');
        serialize_ipv6_address(output, *address);
        output.push_back(']');
        return UrlHostKind::ipv6;
    }
    // 2. If isOpaque is true, then return the result of opaque-host parsing input.
    if (is_opaque) return parse_opaque_host(output, input);
    // 3. Assert: input is not the empty string.
    // 4. Let domain be the result of running UTF-8 decode without BOM on the
    //    percent-decoding of input.
    // 5. Let asciiDomain be the result of running domain to ASCII with domain
    //    and false.
    // 6. If asciiDomain is failure, then return failure.
    //
    // Fast path: without "%" and non-ASCII bytes step 4 is the identity, and
    // domain to ASCII of an ASCII domain is its ASCII lower case (its step
    // 1) with the checks of its step 3; the domain is written straight into
    // the href, and the IPv4 check reads it there.
    bool plain = true;
    bool forbidden = false;
    for (char c : input) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '%' || byte >= 0x80) {
            plain = false;
            break;
        }
        forbidden = forbidden || forbidden_domain_bytes[byte];
    }
    if (plain) {
        // Domain to ASCII, 3.2: a forbidden domain code point fails.
        if (forbidden) return std::nullopt;
        const std::size_t start = output.size();
        output.append(input);
        for (std::size_t i = start; i < output.size(); ++i) output[i] = ascii_lower(output[i]);
        // Domain to ASCII, 3.1: the empty string fails.
        if (output.size() == start) return std::nullopt;
        const std::string_view ascii_domain = std::string_view(output).substr(start);
        if (!ends_in_a_number(ascii_domain)) return UrlHostKind::domain;
        auto address = parse_ipv4_address(ascii_domain);
        if (!address) return std::nullopt;
        output.resize(start);
        serialize_ipv4_address(output, *address);
        return UrlHostKind::ipv4;
    }
    const std::string domain = utf8_decode_without_bom(percent_decode(input));
    auto ascii_domain = domain_to_ascii(domain);
    if (!ascii_domain) return std::nullopt;
    return finish_domain(output, *ascii_domain);
}

// https://url.spec.whatwg.org/#concept-opaque-host-parser
std::optional<UrlHostKind> parse_opaque_host(std::string& output, std::string_view input) {
    // 1. If input contains a forbidden host code point, host-invalid-code-
    //    point validation error, return failure.
    for (char c : input) {
        if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
    }
    // 2. If input contains a code point that is not a URL code point and not
    //    U+0025 (%), invalid-URL-unit validation error.
    // 3. If input contains a U+0025 (%) and the two code points following it
    //    are not ASCII hex digits, invalid-URL-unit validation error.
    // (Validation errors only; nothing to do.)
    // 4. Return the result of running UTF-8 percent-encode on input using the
    //    C0 control percent-encode set.
    if (input.empty()) return UrlHostKind::empty;
    percent_encode_append(output, input, EncodeSet::c0_control);
    return UrlHostKind::opaque;
}

}  // namespace shell::detail
