// The application/x-www-form-urlencoded parser. See form_urlencoded.hpp.
#include "form_urlencoded.hpp"

#include "percent_encode.hpp"
#include "utf8.hpp"

namespace shell::detail {

namespace {

// Steps 3.4 and 3.5 for one of name and value: "+" to space, then
// percent-decoding, then UTF-8 decode without BOM.
std::string decode_form_component(std::string_view bytes) {
    std::string plus_replaced(bytes);
    for (char& c : plus_replaced) {
        if (c == '+') c = ' ';
    }
    return utf8_decode_without_bom(percent_decode(plus_replaced));
}

}  // namespace

// https://url.spec.whatwg.org/#concept-urlencoded-parser
std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input) {
    // 1. Let sequences be the result of splitting input on 0x26 (&).
    // 2. Let output be an initially empty list of name-value tuples where
    //    both name and value hold a string.
    std::vector<std::pair<std::string, std::string>> output;
    // 3. For each byte sequence bytes in sequences:
    while (true) {
        std::size_t amp = input.find('&');
        std::string_view bytes = input.substr(0, amp);
        // 1. If bytes is the empty byte sequence, then continue.
        if (!bytes.empty()) {
            // 2. If bytes contains a 0x3D (=), then let name be the bytes from
            //    the start of bytes up to but excluding its first 0x3D (=),
            //    and let value be the bytes, if any, after the first 0x3D (=)
            //    up to the end of bytes. If 0x3D (=) is the first byte, then
            //    name will be the empty byte sequence. If it is the last, then
            //    value will be the empty byte sequence.
            // 3. Otherwise, let name have the value of bytes and let value be
            //    the empty byte sequence.
            std::size_t equals = bytes.find('=');
            std::string_view name = bytes.substr(0, equals);
            std::string_view value = equals == std::string_view::npos ? std::string_view{} : bytes.substr(equals + 1);
            // 4. Replace any 0x2B (+) in name and value with 0x20 (SP).
            // 5. Let nameString and valueString be the result of running
            //    UTF-8 decode without BOM on the percent-decoding of name and
            //    value, respectively.
            // 6. Append (nameString, valueString) to output.
            output.emplace_back(decode_form_component(name), decode_form_component(value));
        }
        if (amp == std::string_view::npos) break;
        input.remove_prefix(amp + 1);
    }
    // 4. Return output.
    return output;
}

}  // namespace shell::detail
