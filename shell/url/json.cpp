// The JSON operations of shell/json.hpp: the two encodings for page scripts
// and the reader of page-command arguments.
#include "shell/json.hpp"

#include <exception>
#include <string>

namespace shell {

namespace {

constexpr char lower_hex[] = "0123456789abcdef";

// Page-command arguments nest at most this deep. The reader itself does
// not recurse, but json_value_text (nlohmann's dump) does, one frame per
// level: a page must not be able to overflow the stack with "[[[[...".
constexpr std::size_t max_json_depth = 512;

// Whether the nesting of arrays and objects in `text` stays within the
// limit. Brackets inside strings do not count.
bool nesting_within_limit(std::string_view text) noexcept {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_json_depth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

}  // namespace

// A JSON string literal, as page scripts receive their text values.
std::string json_quote_string(std::string_view text) {
    std::string output;
    output.reserve(text.size() + 2);
    // A quotation mark,
    output.push_back('"');
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        // each quotation mark and each reverse solidus preceded by a reverse solidus,
        case '"': output += "\\\""; break;
        case '\\': output += "\\\\"; break;
        // U+0008, U+0009, U+000A, U+000C and U+000D as \b, \t, \n, \f and \r,
        case 0x08: output += "\\b"; break;
        case 0x09: output += "\\t"; break;
        case 0x0A: output += "\\n"; break;
        case 0x0C: output += "\\f"; break;
        case 0x0D: output += "\\r"; break;
        default:
            if (byte < 0x20) {
                // every other character below U+0020 as \u and four
                // lower-case hexadecimal digits,
                output += "\\u00";
                output.push_back(lower_hex[byte >> 4]);
                output.push_back(lower_hex[byte & 0xF]);
            } else {
                // every other character (non-ASCII included) unchanged.
                output.push_back(c);
            }
        }
    }
    // then a closing quotation mark.
    output.push_back('"');
    return output;
}

// Compact JSON. nlohmann::json keeps object members in a
// std::map ordered by std::less on the UTF-8 key bytes, which is ascending
// code-point order, so dump() already writes them sorted. indent -1 means
// no whitespace; ensure_ascii false keeps non-ASCII unchanged, and its
// string escaping is the one of json_quote_string (\" \\ \b \f \n \r \t,
// other controls as \u00xx in lower case).
//
// Error handler "replace": a string that is not UTF-8 (possible only for a
// value built in C++; the reader rejects such text) has each bad byte
// written as U+FFFD. "strict" would throw out of a script-building path,
// and "ignore" would silently drop bytes; replacement keeps the output valid
// UTF-8 and so a valid script, and shows where the text was damaged.
std::string json_value_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<Json> json_parse(std::string_view text) {
    if (!nesting_within_limit(text)) {
        return fail("invalid JSON: nested deeper than " + std::to_string(max_json_depth) + " levels");
    }
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& error) {
        return fail(std::string("invalid JSON: ") + error.what());
    } catch (const std::exception& error) {
        return fail(std::string("invalid JSON: ") + error.what());
    }
}

}  // namespace shell
