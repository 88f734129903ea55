// JSON values and the two encodings the shell offers for page scripts.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shell/error.hpp"

namespace shell {

// Objects keep their members ordered by key (byte-wise, which for UTF-8 is
// code-point order), so compact output is sorted.
using Json = nlohmann::json;

// A JSON string literal: quote, backslash and control characters escaped
// (\b \t \n \f \r, other controls as \u00xx in lower case), everything else
// unchanged, UTF-8 included.
std::string json_quote_string(std::string_view text);

// Compact JSON: no whitespace between tokens, object members in ascending
// key order.
std::string json_value_text(const Json& value);

// Parses a JSON text; a text that is not JSON is an error, never a throw.
Result<Json> json_parse(std::string_view text);

}  // namespace shell
