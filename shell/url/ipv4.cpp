// IPv4 addresses in hosts. See ipv4.hpp.
#include "ipv4.hpp"

#include <array>

#include "percent_encode.hpp"

namespace shell::detail {

namespace {

// Numbers past this are all equally "too large": the parser only compares
// them with 255 and 256^4, so larger values saturate here instead of
// overflowing.
constexpr std::uint64_t saturated = std::uint64_t{1} << 40;

struct Ipv4Number {
    std::uint64_t value;
    bool validation_error;
};

// https://url.spec.whatwg.org/#ipv4-number-parser
std::optional<Ipv4Number> parse_ipv4_number(std::string_view input) noexcept {
    // 1. If input is the empty string, then return failure.
    if (input.empty()) return std::nullopt;
    // 2. Let validationError be false.
    bool validation_error = false;
    // 3. Let R be 10.
    unsigned radix = 10;
    // 4. If input contains at least two code points and the first two code
    //    points are either "0X" or "0x", then: set validationError to true,
    //    remove the first two code points from input, and set R to 16.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        validation_error = true;
        input.remove_prefix(2);
        radix = 16;
    }
    // 5. Otherwise, if input contains at least two code points and the first
    //    code point is U+0030 (0), then: set validationError to true, remove
    //    the first code point from input, and set R to 8.
    else if (input.size() >= 2 && input[0] == '0') {
        validation_error = true;
        input.remove_prefix(1);
        radix = 8;
    }
    // 6. If input is the empty string, then return (0, true).
    if (input.empty()) return Ipv4Number{0, true};
    // 7. If input contains a code point that is not a radix-R digit, then
    //    return failure.
    // 8. Let output be the mathematical integer value that is represented by
    //    input in radix-R notation, using ASCII hex digits for digits with
    //    values 0 through 15.
    std::uint64_t output = 0;
    for (char c : input) {
        unsigned digit;
        if (radix == 16) {
            if (!is_ascii_hex_digit(c)) return std::nullopt;
            digit = static_cast<unsigned>(hex_value(c));
        } else {
            if (c < '0' || c >= static_cast<char>('0' + radix)) return std::nullopt;
            digit = static_cast<unsigned>(c - '0');
        }
        if (output < saturated) output = output * radix + digit;
    }
    // 9. Return (output, validationError).
    return Ipv4Number{output, validation_error};
}

// Strictly splits on "." into at most `max` parts; returns the count, or
// max + 1 when there are more.
template <std::size_t Max>
std::size_t split_on_dots(std::string_view input, std::array<std::string_view, Max>& parts) noexcept {
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = input.find('.', start);
        std::string_view part = input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (count == Max) return Max + 1;
        parts[count++] = part;
        if (dot == std::string_view::npos) return count;
        start = dot + 1;
    }
}

}  // namespace

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input) noexcept {
    // 1. Let parts be the result of strictly splitting input on U+002E (.).
    // 2. If the last item in parts is the empty string, then: 1. If parts's
    //    size is 1, then return false. 2. Remove the last item from parts.
    if (!input.empty() && input.back() == '.') {
        input.remove_suffix(1);
        if (input.empty()) return false;
    } else if (input.empty()) {
        return false;
    }
    // 3. Let last be the last item in parts.
    std::size_t dot = input.rfind('.');
    std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
    // 4. If last is non-empty and contains only ASCII digits, then return true.
    if (!last.empty()) {
        bool all_digits = true;
        for (char c : last) all_digits = all_digits && is_ascii_digit(c);
        if (all_digits) return true;
    }
    // 5. If parsing last as an IPv4 number does not return failure, then
    //    return true. (This is equivalent to checking that last is "0X" or
    //    "0x", followed by zero or more ASCII hex digits.)
    if (parse_ipv4_number(last)) return true;
    // 6. Return false.
    return false;
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
std::optional<std::uint32_t> parse_ipv4_address(std::string_view input) noexcept {
    // 1. Let parts be the result of strictly splitting input on U+002E (.).
    // 2. If the last item in parts is the empty string, then: 1. IPv4-empty-
    //    part validation error. 2. If parts's size is greater than 1, then
    //    remove the last item from parts.
    if (input.size() > 1 && input.back() == '.') input.remove_suffix(1);
    std::array<std::string_view, 4> parts;
    std::size_t count = split_on_dots(input, parts);
    // 3. If parts's size is greater than 4, IPv4-too-many-parts validation
    //    error, return failure.
    if (count > 4) return std::nullopt;
    // 4. Let numbers be an empty list.
    std::array<std::uint64_t, 4> numbers{};
    // 5. For each part of parts: 1. Let result be the result of parsing part.
    //    2. If result is failure, IPv4-non-numeric-part validation error,
    //    return failure. 3. If result[1] is true, IPv4-non-decimal-part
    //    validation error. 4. Append result[0] to numbers.
    for (std::size_t i = 0; i < count; ++i) {
        auto result = parse_ipv4_number(parts[i]);
        if (!result) return std::nullopt;
        numbers[i] = result->value;
    }
    // 6. If any item in numbers is greater than 255, IPv4-out-of-range-part
    //    validation error.
    // 7. If any but the last item in numbers is greater than 255, then return
    //    failure.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    // 8. If the last item in numbers is greater than or equal to
    //    256^(5 − numbers's size), then return failure.
    std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
    if (numbers[count - 1] >= limit) return std::nullopt;
    // 9. Let ipv4 be the last item in numbers.
    std::uint64_t ipv4 = numbers[count - 1];
    // 10. Remove the last item from numbers.
    // 11. Let counter be 0.
    // 12. For each n of numbers: increment ipv4 by n × 256^(3 − counter);
    //     increment counter by 1.
    for (std::size_t counter = 0; counter + 1 < count; ++counter) {
        ipv4 += numbers[counter] << (8 * (3 - counter));
    }
    // 13. Return ipv4.
    return static_cast<std::uint32_t>(ipv4);
}

// https://url.spec.whatwg.org/#concept-ipv4-serializer
void serialize_ipv4_address(std::string& output, std::uint32_t address) {
    // 1. Let output be the empty string.
    // 2. Let n be the value of address.
    // 3. For each i in the range 1 to 4, inclusive: 1. Prepend n % 256,
    //    serialized, to output. 2. If i is not 4, then prepend U+002E (.) to
    //    output. 3. Set n to floor(n / 256).
    // (Written here from the most significant byte on, which appends.)
    for (int i = 3; i >= 0; --i) {
        output += std::to_string((address >> (8 * i)) & 0xFF);
        if (i != 0) output.push_back('.');
    }
}

}  // namespace shell::detail
