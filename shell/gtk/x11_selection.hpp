// Another X client's CLIPBOARD text, asked for on a connection of our own.
//
// The request goes over a private connection to the X server, with a window
// of its own, and its answer is awaited on that connection's socket alone,
// so no event of the application's loop is dispatched while it waits. The
// owner must answer within `wait`, the whole transfer included; otherwise
// the answer is empty (and the connection is dropped, so that a late answer
// cannot pose as the answer to the next request).
#pragma once

#include <chrono>
#include <string>

namespace shell::gtk {

// The owner's text as UTF-8 (its UTF8_STRING, or its STRING converted from
// Latin-1); "" when there is no owner, no text, or no answer in time.
// Main thread only.
std::string x11_foreign_clipboard_text(const char* display_name, std::chrono::milliseconds wait);

}  // namespace shell::gtk
