// Percent-encoding and percent-decoding. See percent_encode.hpp.
#include "percent_encode.hpp"

#include <array>

namespace shell::detail {

namespace {

// One bit per set for each ASCII byte, built once at compile time from the
// standard's definitions.
constexpr std::uint8_t bit(EncodeSet set) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(set)); }

constexpr std::array<std::uint8_t, 128> make_table() {
    std::array<std::uint8_t, 128> table{};
    for (unsigned c = 0; c < 128; ++c) {
        // https://url.spec.whatwg.org/#c0-control-percent-encode-set
        // "The C0 controls and all code points greater than U+007E (~)."
        bool c0 = c <= 0x1F || c == 0x7F;
        // https://url.spec.whatwg.org/#fragment-percent-encode-set
        // "The C0 control percent-encode set and U+0020 SPACE, U+0022 ("),
        // U+003C (<), U+003E (>), and U+0060 (`)."
        bool fragment = c0 || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        // https://url.spec.whatwg.org/#query-percent-encode-set
        // "The C0 control percent-encode set and U+0020 SPACE, U+0022 ("),
        // U+0023 (#), U+003C (<), and U+003E (>)."
        bool query = c0 || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
        // https://url.spec.whatwg.org/#special-query-percent-encode-set
        // "The query percent-encode set and U+0027 (')."
        bool special_query = query || c == '\'';
        // https://url.spec.whatwg.org/#path-percent-encode-set
        // "The query percent-encode set and U+003F (?), U+005E (^),
        // U+0060 (`), U+007B ({), and U+007D (})."
        bool path = query || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
        // https://url.spec.whatwg.org/#userinfo-percent-encode-set
        // "The path percent-encode set and U+002F (/), U+003A (:), U+003B (;),
        // U+003D (=), U+0040 (@), U+005B ([) to U+005E (^), inclusive, and
        // U+007C (|)."
        bool userinfo = path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
                        (c >= '[' && c <= '^') || c == '|';
        std::uint8_t bits = 0;
        if (c0) bits |= bit(EncodeSet::c0_control);
        if (fragment) bits |= bit(EncodeSet::fragment);
        if (query) bits |= bit(EncodeSet::query);
        if (special_query) bits |= bit(EncodeSet::special_query);
        if (path) bits |= bit(EncodeSet::path);
        if (userinfo) bits |= bit(EncodeSet::userinfo);
        table[c] = bits;
    }
    return table;
}

constexpr std::array<std::uint8_t, 128> encode_table = make_table();

constexpr char upper_hex[] = "0123456789ABCDEF";

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) noexcept {
    if (byte >= 0x80) return true;
    return (encode_table[byte] & bit(set)) != 0;
}

void percent_encode_byte_append(std::string& output, unsigned char byte, EncodeSet set) {
    if (!in_encode_set(byte, set)) {
        output.push_back(static_cast<char>(byte));
        return;
    }
    // https://url.spec.whatwg.org/#percent-encode: "%" followed by two
    // upper-case hexadecimal digits.
    output.push_back('%');
    output.push_back(upper_hex[byte >> 4]);
    output.push_back(upper_hex[byte & 0xF]);
}

void percent_encode_append(std::string& output, std::string_view input, EncodeSet set) {
    for (char c : input) percent_encode_byte_append(output, static_cast<unsigned char>(c), set);
}

// https://url.spec.whatwg.org/#percent-decode
std::string percent_decode(std::string_view input) {
    // 1. Let output be an empty byte sequence.
    std::string output;
    output.reserve(input.size());
    // 2. For each byte byte in input:
    for (std::size_t i = 0; i < input.size(); ++i) {
        char byte = input[i];
        // 1. If byte is not 0x25 (%), then append byte to output.
        // 2. Otherwise, if byte is 0x25 (%) and the next two bytes after byte
        //    in input are not in the ranges 0x30 (0) to 0x39 (9), 0x41 (A) to
        //    0x46 (F), and 0x61 (a) to 0x66 (f), all inclusive, append byte to
        //    output.
        if (byte != '%' || i + 2 >= input.size() || !is_ascii_hex_digit(input[i + 1]) ||
            !is_ascii_hex_digit(input[i + 2])) {
            output.push_back(byte);
            continue;
        }
        // 3. Otherwise: let bytePoint be the two bytes after byte in input,
        //    decoded, and then interpreted as hexadecimal number; append a byte
        //    whose value is bytePoint to output; skip the next two bytes.
        output.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
        i += 2;
    }
    // 3. Return output.
    return output;
}

}  // namespace shell::detail
