// The application/x-www-form-urlencoded parser:
// https://url.spec.whatwg.org/#urlencoded-parsing
//
// Error policy: cannot fail; ill-formed UTF-8 decodes to U+FFFD.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell::detail {

std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input);

}  // namespace shell::detail
