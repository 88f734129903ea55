// Percent-encoding and percent-decoding. See percent_encode.hpp.
#include "percent_encode.hpp"

#include <array>

namespace shell::detail {

namespace {

constexpr char upper_hex[] = "0123456789ABCDEF";

}  // namespace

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
