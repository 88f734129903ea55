// Reading a page's message to the shell (the bridge, the navigation
// announcements) without trusting its size: the key and the length are
// judged in place, in the message's own script context, and only a keyed
// message within the limit is copied out.
#pragma once

#include <jsc/jsc.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace shell::gtk {

struct PageMessage {
    enum class Kind {
        keyed,       // began with "<key>\n"; `text` holds the rest
        unkeyed,     // no string, no key, or the view has none
        too_long,    // keyed, but the rest is over the limit
    };
    Kind kind = Kind::unkeyed;
    std::string text;
};

// `limit` counts UTF-16 code units of the rest, each of which makes at least
// one byte of its UTF-8 text: a rest within it copies at most 3 × limit bytes.
PageMessage read_page_message(JSCValue* value, std::string_view key, std::size_t limit);

}  // namespace shell::gtk
