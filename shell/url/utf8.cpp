// UTF-8 decoding and encoding. See utf8.hpp.
#include "utf8.hpp"

#include <cstring>

namespace shell::detail {

void append_utf8(std::string& output, std::uint32_t cp) {
    if (cp < 0x80) {
        output.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        output.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        output.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        output.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        output.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        output.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        output.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        output.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        output.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        output.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool is_valid_utf8(std::string_view input) noexcept {
    std::size_t i = 0;
    const std::size_t n = input.size();
    while (i < n) {
        // Eight ASCII bytes at a time.
        if (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, input.data() + i, 8);
            if ((word & 0x8080808080808080u) == 0) {
                i += 8;
                continue;
            }
        }
        auto b = static_cast<unsigned char>(input[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t needed;
        unsigned char lower = 0x80, upper = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            needed = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (b == 0xE0) lower = 0xA0;
            if (b == 0xED) upper = 0x9F;
            needed = 2;
        } else if (b >= 0xF0 && b <= 0xF4) {
            if (b == 0xF0) lower = 0x90;
            if (b == 0xF4) upper = 0x8F;
            needed = 3;
        } else {
            return false;
        }
        if (n - i <= needed) return false;
        auto b1 = static_cast<unsigned char>(input[i + 1]);
        if (b1 < lower || b1 > upper) return false;
        for (std::size_t k = 2; k <= needed; ++k) {
            auto bk = static_cast<unsigned char>(input[i + k]);
            if (bk < 0x80 || bk > 0xBF) return false;
        }
        i += needed + 1;
    }
    return true;
}

// https://encoding.spec.whatwg.org/#utf-8-decoder
std::string utf8_decode_without_bom(std::string_view input) {
    std::string output;
    output.reserve(input.size());
    // UTF-8 code point, UTF-8 bytes seen, UTF-8 bytes needed, UTF-8 lower
    // boundary and UTF-8 upper boundary, as the Encoding Standard names them.
    std::uint32_t code_point = 0;
    unsigned bytes_seen = 0, bytes_needed = 0;
    unsigned lower_boundary = 0x80, upper_boundary = 0xBF;
    std::size_t i = 0;
    while (true) {
        // 1. If byte is end-of-queue and UTF-8 bytes needed is not 0, set
        //    UTF-8 bytes needed to 0 and return error.
        // 2. If byte is end-of-queue, return finished.
        if (i == input.size()) {
            if (bytes_needed != 0) append_utf8(output, 0xFFFD);
            return output;
        }
        auto byte = static_cast<unsigned char>(input[i]);
        // 3. If UTF-8 bytes needed is 0, based on byte:
        if (bytes_needed == 0) {
            ++i;
            if (byte <= 0x7F) {
                // 0x00 to 0x7F: return a code point whose value is byte.
                output.push_back(static_cast<char>(byte));
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                // 0xC2 to 0xDF: set UTF-8 bytes needed to 1 and UTF-8 code
                // point to byte & 0x1F.
                bytes_needed = 1;
                code_point = byte & 0x1F;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                // 0xE0 to 0xEF: 1. If byte is 0xE0, set UTF-8 lower boundary
                // to 0xA0. 2. If byte is 0xED, set UTF-8 upper boundary to
                // 0x9F. 3. Set UTF-8 bytes needed to 2. 4. Set UTF-8 code point
                // to byte & 0xF.
                if (byte == 0xE0) lower_boundary = 0xA0;
                if (byte == 0xED) upper_boundary = 0x9F;
                bytes_needed = 2;
                code_point = byte & 0xF;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                // 0xF0 to 0xF4: likewise with 0x90, 0x8F, 3 and byte & 0x7.
                if (byte == 0xF0) lower_boundary = 0x90;
                if (byte == 0xF4) upper_boundary = 0x8F;
                bytes_needed = 3;
                code_point = byte & 0x7;
            } else {
                // Otherwise: return error.
                append_utf8(output, 0xFFFD);
            }
            continue;
        }
        // 4. If byte is not in the range UTF-8 lower boundary to UTF-8 upper
        //    boundary, inclusive, then: 1. Set UTF-8 code point, UTF-8 bytes
        //    needed, and UTF-8 bytes seen to 0, UTF-8 lower boundary to 0x80,
        //    and UTF-8 upper boundary to 0xBF. 2. Restore byte to ioQueue.
        //    3. Return error.
        if (byte < lower_boundary || byte > upper_boundary) {
            code_point = 0;
            bytes_needed = bytes_seen = 0;
            lower_boundary = 0x80;
            upper_boundary = 0xBF;
            append_utf8(output, 0xFFFD);
            continue;  // the byte is not consumed
        }
        ++i;
        // 5. Set UTF-8 lower boundary to 0x80 and UTF-8 upper boundary to 0xBF.
        lower_boundary = 0x80;
        upper_boundary = 0xBF;
        // 6. Set UTF-8 code point to (UTF-8 code point << 6) | (byte & 0x3F).
        code_point = (code_point << 6) | (byte & 0x3F);
        // 7. Increase UTF-8 bytes seen by one.
        ++bytes_seen;
        // 8. If UTF-8 bytes seen is not equal to UTF-8 bytes needed, return continue.
        if (bytes_seen != bytes_needed) continue;
        // 9. Let code point be UTF-8 code point.
        // 10. Set UTF-8 code point, UTF-8 bytes needed, and UTF-8 bytes seen to 0.
        // 11. Return a code point whose value is code point.
        append_utf8(output, code_point);
        code_point = 0;
        bytes_needed = bytes_seen = 0;
    }
}

std::u32string utf8_to_utf32(std::string_view input) {
    std::u32string output;
    output.reserve(input.size());
    for (std::size_t i = 0; i < input.size();) {
        auto b = static_cast<unsigned char>(input[i]);
        std::uint32_t cp;
        std::size_t length;
        if (b < 0x80) {
            cp = b;
            length = 1;
        } else if (b < 0xE0) {
            cp = b & 0x1F;
            length = 2;
        } else if (b < 0xF0) {
            cp = b & 0x0F;
            length = 3;
        } else {
            cp = b & 0x07;
            length = 4;
        }
        for (std::size_t k = 1; k < length && i + k < input.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(input[i + k]) & 0x3F);
        }
        output.push_back(static_cast<char32_t>(cp));
        i += length;
    }
    return output;
}

}  // namespace shell::detail
