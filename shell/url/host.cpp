// Hosts. See host.hpp.
#include "host.hpp"

#include "idna.hpp"
#include "ipv4.hpp"
#include "percent_encode.hpp"
#include "utf8.hpp"

namespace shell::detail {

// https://url.spec.whatwg.org/#concept-host-parser
std::optional<Host> parse_host(std::string_view input, bool is_opaque) {
    // 1. If input starts with U+005B ([), then:
    if (!input.empty() && input.front() == '[') {
        // 1. If input does not end with U+005D (]), IPv6-unclosed validation
        //    error, return failure.
        if (input.size() < 2 || input.back() != ']') return std::nullopt;
        // 2. Return the result of IPv6 parsing input with its leading U+005B
        //    ([) and trailing U+005D (]) removed.
        auto address = parse_ipv6_address(input.substr(1, input.size() - 2));
        if (!address) return std::nullopt;
        return Host{Ipv6Address{*address}};
    }
    // 2. If isOpaque is true, then return the result of opaque-host parsing input.
    if (is_opaque) return parse_opaque_host(input);
    // 3. Assert: input is not the empty string.
    // 4. Let domain be the result of running UTF-8 decode without BOM on the
    //    percent-decoding of input.
    // Fast path: without "%" and non-ASCII bytes both steps are the identity.
    bool plain = true;
    for (char c : input) {
        if (c == '%' || static_cast<unsigned char>(c) >= 0x80) {
            plain = false;
            break;
        }
    }
    std::string decoded;
    std::string_view domain = input;
    if (!plain) {
        decoded = utf8_decode_without_bom(percent_decode(input));
        domain = decoded;
    }
    // 5. Let asciiDomain be the result of running domain to ASCII with domain
    //    and false.
    auto ascii_domain = domain_to_ascii(domain);
    // 6. If asciiDomain is failure, then return failure.
    if (!ascii_domain) return std::nullopt;
    // 7. If asciiDomain ends in a number, then return the result of IPv4
    //    parsing asciiDomain.
    if (ends_in_a_number(*ascii_domain)) {
        auto address = parse_ipv4_address(*ascii_domain);
        if (!address) return std::nullopt;
        return Host{Ipv4Address{*address}};
    }
    // 8. Return asciiDomain.
    return Host{Domain{std::move(*ascii_domain)}};
}

// https://url.spec.whatwg.org/#concept-opaque-host-parser
std::optional<Host> parse_opaque_host(std::string_view input) {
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
    if (input.empty()) return Host{EmptyHost{}};
    std::string text;
    text.reserve(input.size());
    percent_encode_append(text, input, EncodeSet::c0_control);
    return Host{OpaqueHost{std::move(text)}};
}

// https://url.spec.whatwg.org/#concept-host-serializer
void serialize_host(std::string& output, const Host& host) {
    struct Serializer {
        std::string& output;
        // 1. If host is an IPv4 address, return the result of running the
        //    IPv4 serializer on host.
        void operator()(const Ipv4Address& address) const { serialize_ipv4_address(output, address.value); }
        // 2. Otherwise, if host is an IPv6 address, return U+005B ([),
        //    followed by the result of running the IPv6 serializer on host,
        //    followed by U+005D (]).
        void operator()(const Ipv6Address& address) const {
            output.push_back('[');
            serialize_ipv6_address(output, address.pieces);
            output.push_back(']');
        }
        // 3. Otherwise, host is a domain, opaque host, or empty host, return host.
        void operator()(const Domain& domain) const { output += domain.text; }
        void operator()(const OpaqueHost& opaque) const { output += opaque.text; }
        void operator()(const EmptyHost&) const {}
    };
    std::visit(Serializer{output}, host);
}

}  // namespace shell::detail
