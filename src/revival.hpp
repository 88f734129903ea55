// Bringing a portal view back to its portal when it holds nothing of it: its
// first load failed, or its page process ended.
#pragma once

#include <string>
#include <string_view>

#include "shell/app.hpp"

namespace velmorant {

// true when `url` parses and lies on the own site (scheme and host) of the
// portal whose view is `label`.
bool is_own_document(std::string_view label, std::string_view url);

// Where the portal view `label` goes after its page process ended: back to
// its last document when that was its portal's own, else to its base URL.
std::string revival_url(std::string_view label, const std::string& last_document);

// The revival handler of a portal view.
shell::RevivalHandler revival_handler_for(std::string_view label);

// Loads the base URL of the portal whose view `pane` is.
void load_portal_base(const shell::WebPane& pane);

}  // namespace velmorant
