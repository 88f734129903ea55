// Opening URLs outside the workstation, in the system's URL opener.
#pragma once

#include <string_view>

namespace velmorant {

// Opens a portal's own site: "pay" and "admin" exactly, else delivery.
void open_external(std::string_view portal);
// Opens an absolute http or https URL, trimmed of Unicode white space.
void open_url(std::string_view url);

// The text without the characters of the Unicode White_Space property at
// either end.
std::string_view trim_unicode_whitespace(std::string_view text) noexcept;

}  // namespace velmorant
