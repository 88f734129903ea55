// Punycode (RFC 3492). See punycode.hpp.
#include "punycode.hpp"

#include <cstdint>
#include <limits>

namespace shell::detail {

namespace {

// https://www.rfc-editor.org/rfc/rfc3492#section-5
constexpr std::uint32_t base = 36;
constexpr std::uint32_t tmin = 1;
constexpr std::uint32_t tmax = 26;
constexpr std::uint32_t skew = 38;
constexpr std::uint32_t damp = 700;
constexpr std::uint32_t initial_bias = 72;
constexpr std::uint32_t initial_n = 0x80;
// The overflow bound that the decoder's and encoder's 32-bit checks compare against before each
// add or multiply.
constexpr std::uint32_t maxint = std::numeric_limits<std::uint32_t>::max();

// https://www.rfc-editor.org/rfc/rfc3492#section-6.1
std::uint32_t adapt(std::uint32_t delta, std::uint32_t numpoints, bool firsttime) {
    // The first adaptation divides by damp, later ones halve. The delta then grows by
    // delta/numpoints and is divided by base - tmin until it is at most 455, adding base to k on
    // each pass. For example, delta 700, numpoints 1, first time: 700/700 = 1, then 1 + 1 = 2, so
    // k = 0 and the result is 72/40 = 1.
    delta = firsttime ? delta / damp : delta / 2;
    delta += delta / numpoints;
    std::uint32_t k = 0;
    while (delta > ((base - tmin) * tmax) / 2) {
        delta /= base - tmin;
        k += base;
    }
    return k + (((base - tmin + 1) * delta) / (delta + skew));
}

std::uint32_t decode_digit(char c) {
    // Digits map to 26–35 and letters of either case to 0–25; anything else returns base, which
    // both callers treat as invalid.
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 26);
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
    return base;
}

char encode_digit(std::uint32_t d) {
    // Inverse of decode_digit for d below 36, always lower case: 0 gives 'a' and 27 gives '1'.
    return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
    // Clamps k - bias into [tmin, tmax]. With the initial bias of 72, k = 36 gives 1 and k = 108
    // gives 26.
    if (k <= bias) return tmin;
    if (k >= bias + tmax) return tmax;
    return k - bias;
}

}  // namespace

std::optional<std::u32string> punycode_decode(std::string_view input) {
    std::uint32_t n = initial_n;
    std::uint32_t i = 0;
    std::uint32_t bias = initial_bias;
    // Let b be the position of the last delimiter, or 0 if there is none;
    // copy the code points before it to the output.
    std::size_t b = 0;
    // Only the last hyphen delimits; earlier ones are basic code points. A lone leading hyphen
    // leaves b at 0, so it is read as a digit and decoding fails.
    for (std::size_t j = 0; j < input.size(); ++j) {
        if (input[j] == '-') b = j;
    }
    std::u32string output;
    for (std::size_t j = 0; j < b; ++j) {
        auto c = static_cast<unsigned char>(input[j]);
        if (c >= 0x80) return std::nullopt;
        output.push_back(c);
    }
    // Skips the delimiter only when there is one.
    for (std::size_t in = b > 0 ? b + 1 : 0; in < input.size();) {
        std::uint32_t oldi = i;
        std::uint32_t w = 1;
        // Reads one variable-length integer: each digit adds digit*w to i, and the first digit
        // below the threshold ends it.
        for (std::uint32_t k = base;; k += base) {
            if (in >= input.size()) return std::nullopt;
            std::uint32_t digit = decode_digit(input[in++]);
            if (digit >= base) return std::nullopt;
            if (digit > (maxint - i) / w) return std::nullopt;
            i += digit * w;
            std::uint32_t t = threshold(k, bias);
            if (digit < t) break;
            if (w > maxint / (base - t)) return std::nullopt;
            w *= base - t;
        }
        // i carries both the code-point increment (i / count) and the insert position (i % count),
        // with count being the length after insertion.
        auto count = static_cast<std::uint32_t>(output.size() + 1);
        bias = adapt(i - oldi, count, oldi == 0);
        if (i / count > maxint - n) return std::nullopt;
        n += i / count;
        i %= count;
        // Only Unicode scalar values may come out.
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
        // i % count is at most output.size(), so the insert stays in range.
        output.insert(output.begin() + i, static_cast<char32_t>(n));
        ++i;
    }
    return output;
}

bool punycode_encode(std::u32string_view input, std::string& output) {
    std::uint32_t n = initial_n;
    std::uint32_t delta = 0;
    std::uint32_t bias = initial_bias;
    std::uint32_t b = 0;
    for (char32_t c : input) {
        if (c < 0x80) {
            output.push_back(static_cast<char>(c));
            ++b;
        }
    }
    std::uint32_t h = b;
    if (b > 0) output.push_back('-');
    const auto length = static_cast<std::uint32_t>(input.size());
    while (h < length) {
        // m is the smallest code point not below n, the next one still to encode.
        std::uint32_t m = maxint;
        for (char32_t c : input) {
            if (c >= n && c < m) m = c;
        }
        if (m - n > (maxint - delta) / (h + 1)) return false;
        // Skips m - n rounds of h + 1 positions each.
        delta += (m - n) * (h + 1);
        n = m;
        for (char32_t c : input) {
            // Every smaller code point passed adds one to delta; each occurrence of n emits delta
            // as a variable-length integer.
            if (c < n) {
                if (delta == maxint) return false;
                ++delta;
            }
            if (c == n) {
                std::uint32_t q = delta;
                for (std::uint32_t k = base;; k += base) {
                    std::uint32_t t = threshold(k, bias);
                    if (q < t) break;
                    // Digits of at least t mean more follow; the final digit q < t ends the
                    // integer.
                    output.push_back(encode_digit(t + (q - t) % (base - t)));
                    q = (q - t) / (base - t);
                }
                output.push_back(encode_digit(q));
                // It is the first adaptation only for the first non-basic code point (h == b).
                bias = adapt(delta, h + 1, h == b);
                delta = 0;
                ++h;
            }
        }
        ++delta;
        ++n;
    }
    return true;
}

}  // namespace shell::detail
