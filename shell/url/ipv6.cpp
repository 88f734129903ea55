// IPv6 addresses in hosts. See ipv6.hpp.
#include "ipv6.hpp"

#include <utility>

#include "percent_encode.hpp"

namespace shell::detail {

// https://url.spec.whatwg.org/#concept-ipv6-parser
std::optional<Ipv6Pieces> parse_ipv6_address(std::string_view input) noexcept {
    // c is the code point that pointer points to, or -1 for the EOF code
    // point; "remaining" is what follows pointer.
    const std::size_t size = input.size();
    std::size_t pointer = 0;
    auto c = [&]() -> int { return pointer < size ? static_cast<unsigned char>(input[pointer]) : -1; };
    auto remaining_starts_with = [&](char ch) { return pointer + 1 < size && input[pointer + 1] == ch; };

    // 1. Let address be a new IPv6 address whose IPv6 pieces are all 0.
    Ipv6Pieces address{};
    // 2. Let pieceIndex be 0.
    std::size_t piece_index = 0;
    // 3. Let compress be null.
    std::optional<std::size_t> compress;
    // 4. Let pointer be a pointer for input.

    // 5. If c is U+003A (:), then:
    if (c() == ':') {
        // 1. If remaining does not start with U+003A (:), IPv6-invalid-
        //    compression validation error, return failure.
        if (!remaining_starts_with(':')) return std::nullopt;
        // 2. Increase pointer by 2.
        pointer += 2;
        // 3. Increase pieceIndex by 1 and then set compress to pieceIndex.
        ++piece_index;
        compress = piece_index;
    }
    // 6. While c is not the EOF code point:
    while (c() != -1) {
        // 1. If pieceIndex is 8, IPv6-too-many-pieces validation error,
        //    return failure.
        if (piece_index == 8) return std::nullopt;
        // 2. If c is U+003A (:), then: 1. If compress is non-null,
        //    IPv6-multiple-compression validation error, return failure.
        //    2. Increase pointer and pieceIndex by 1, set compress to
        //    pieceIndex, and then continue.
        if (c() == ':') {
            if (compress) return std::nullopt;
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        // 3. Let value and length be 0.
        unsigned value = 0;
        std::size_t length = 0;
        // 4. While length is less than 4 and c is an ASCII hex digit, set
        //    value to value × 0x10 + c interpreted as hexadecimal number, and
        //    increase pointer and length by 1.
        while (length < 4 && is_ascii_hex_digit(c())) {
            value = value * 0x10 + static_cast<unsigned>(hex_value(c()));
            ++pointer;
            ++length;
        }
        // 5. If c is U+002E (.), then:
        if (c() == '.') {
            // 1. If length is 0, IPv4-in-IPv6-invalid-code-point validation
            //    error, return failure.
            if (length == 0) return std::nullopt;
            // 2. Decrease pointer by length.
            pointer -= length;
            // 3. If pieceIndex is greater than 6, IPv4-in-IPv6-too-many-pieces
            //    validation error, return failure.
            if (piece_index > 6) return std::nullopt;
            // 4. Let numbersSeen be 0.
            int numbers_seen = 0;
            // 5. While c is not the EOF code point:
            while (c() != -1) {
                // 1. Let ipv4Piece be null.
                std::optional<unsigned> ipv4_piece;
                // 2. If numbersSeen is greater than 0, then: 1. If c is a
                //    U+002E (.) and numbersSeen is less than 4, then increase
                //    pointer by 1. 2. Otherwise, IPv4-in-IPv6-invalid-code-
                //    point validation error, return failure.
                if (numbers_seen > 0) {
                    if (c() == '.' && numbers_seen < 4) {
                        ++pointer;
                    } else {
                        return std::nullopt;
                    }
                }
                // 3. If c is not an ASCII digit, IPv4-in-IPv6-invalid-code-
                //    point validation error, return failure.
                if (!is_ascii_digit(c())) return std::nullopt;
                // 4. While c is an ASCII digit:
                while (is_ascii_digit(c())) {
                    // 1. Let number be c interpreted as decimal number.
                    unsigned number = static_cast<unsigned>(c() - '0');
                    // 2. If ipv4Piece is null, then set ipv4Piece to number.
                    //    Otherwise, if ipv4Piece is 0, IPv4-in-IPv6-invalid-
                    //    code-point validation error, return failure.
                    //    Otherwise, set ipv4Piece to ipv4Piece × 10 + number.
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        return std::nullopt;
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    // 3. If ipv4Piece is greater than 255, IPv4-in-IPv6-out-
                    //    of-range-part validation error, return failure.
                    if (*ipv4_piece > 255) return std::nullopt;
                    // 4. Increase pointer by 1.
                    ++pointer;
                }
                // 5. Set address[pieceIndex] to address[pieceIndex] × 0x100 + ipv4Piece.
                address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                // 6. Increase numbersSeen by 1.
                ++numbers_seen;
                // 7. If numbersSeen is 2 or 4, then increase pieceIndex by 1.
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            // 6. If numbersSeen is not 4, IPv4-in-IPv6-too-few-parts
            //    validation error, return failure.
            if (numbers_seen != 4) return std::nullopt;
            // 7. Break.
            break;
        }
        // 6. Otherwise, if c is U+003A (:): 1. Increase pointer by 1. 2. If c
        //    is the EOF code point, IPv6-invalid-code-point validation error,
        //    return failure.
        else if (c() == ':') {
            ++pointer;
            if (c() == -1) return std::nullopt;
        }
        // 7. Otherwise, if c is not the EOF code point, IPv6-invalid-code-
        //    point validation error, return failure.
        else if (c() != -1) {
            return std::nullopt;
        }
        // 8. Set address[pieceIndex] to value.
        address[piece_index] = static_cast<std::uint16_t>(value);
        // 9. Increase pieceIndex by 1.
        ++piece_index;
    }
    // 7. If compress is non-null, then:
    if (compress) {
        // 1. Let swaps be pieceIndex − compress.
        std::size_t swaps = piece_index - *compress;
        // 2. Set pieceIndex to 7.
        piece_index = 7;
        // 3. While pieceIndex is not 0 and swaps is greater than 0, swap
        //    address[pieceIndex] with address[compress + swaps − 1], and then
        //    decrease both pieceIndex and swaps by 1.
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    }
    // 8. Otherwise, if compress is null and pieceIndex is not 8,
    //    IPv6-too-few-pieces validation error, return failure.
    else if (piece_index != 8) {
        return std::nullopt;
    }
    // 9. Return address.
    return address;
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer
void serialize_ipv6_address(std::string& output, const Ipv6Pieces& address) {
    // 1. Let output be the empty string.
    // 2. Let compress be an index to the first IPv6 piece in the first
    //    longest sequences of address's IPv6 pieces that are 0.
    // 3. If there is no sequence of address's IPv6 pieces that are 0 that is
    //    longer than 1, then set compress to null.
    std::optional<std::size_t> compress;
    std::size_t longest = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < 8 && address[end] == 0) ++end;
        if (end - i > longest) {
            longest = end - i;
            compress = i;
        }
        i = end;
    }
    // 4. Let ignore0 be false.
    bool ignore0 = false;
    // 5. For each pieceIndex in the range 0 to 7, inclusive:
    static constexpr char hex[] = "0123456789abcdef";
    for (std::size_t piece_index = 0; piece_index < 8; ++piece_index) {
        // 1. If ignore0 is true and address[pieceIndex] is 0, then continue.
        if (ignore0 && address[piece_index] == 0) continue;
        // 2. Otherwise, if ignore0 is true, set ignore0 to false.
        ignore0 = false;
        // 3. If compress is pieceIndex, then: 1. Let separator be "::" if
        //    pieceIndex is 0, and U+003A (:) otherwise. 2. Append separator
        //    to output. 3. Set ignore0 to true and continue.
        if (compress == piece_index) {
            output += piece_index == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        // 4. Append address[pieceIndex], represented as the shortest possible
        //    lowercase hexadecimal number, to output.
        unsigned piece = address[piece_index];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            unsigned digit = (piece >> shift) & 0xF;
            if (digit != 0 || started || shift == 0) {
                output.push_back(hex[digit]);
                started = true;
            }
        }
        // 5. If pieceIndex is not 7, then append U+003A (:) to output.
        if (piece_index != 7) output.push_back(':');
    }
    // 6. Return output.
}

}  // namespace shell::detail
