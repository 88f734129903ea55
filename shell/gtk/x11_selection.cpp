// The ICCCM selection conversion, as a requestor, on a private connection.
#include "x11_selection.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <optional>

#include "clipboard_text.hpp"

namespace shell::gtk {
namespace {

using Clock = std::chrono::steady_clock;

struct Requestor {
    Display* display = nullptr;
    std::string display_name;
    Window window = 0;
    Atom clipboard = 0;
    Atom utf8_string = 0;
    Atom incr = 0;
    Atom property = 0;   // where the owner puts its answer

    ~Requestor() {
        if (display) XCloseDisplay(display);
    }
};

std::unique_ptr<Requestor> open_requestor(const char* display_name) {
    auto requestor = std::make_unique<Requestor>();
    requestor->display = XOpenDisplay(display_name);
    if (!requestor->display) return nullptr;
    requestor->display_name = display_name ? display_name : "";
    Display* display = requestor->display;
    // An unmapped window that only receives the answer; property changes are
    // how an incremental (INCR) transfer proceeds.
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    requestor->window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent,
                                      InputOnly, CopyFromParent, CWEventMask, &attributes);
    requestor->clipboard = XInternAtom(display, "CLIPBOARD", False);
    requestor->utf8_string = XInternAtom(display, "UTF8_STRING", False);
    requestor->incr = XInternAtom(display, "INCR", False);
    requestor->property = XInternAtom(display, "SHELL_CLIPBOARD_TEXT", False);
    return requestor;
}

// Waits for an event of `type` on the requestor's window, reading the
// private connection only.
bool next_event(Requestor& r, int type, XEvent& event, Clock::time_point deadline) {
    for (;;) {
        while (XPending(r.display) > 0) {
            XNextEvent(r.display, &event);
            if (event.type == type && event.xany.window == r.window) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd socket{ConnectionNumber(r.display), POLLIN, 0};
        if (poll(&socket, 1, int(left)) < 0 && errno != EINTR) return false;
    }
}

struct Chunk {
    Atom type = 0;
    std::string bytes;
};

// Reads the answer property and deletes it (which, in an INCR transfer,
// asks the owner for the next part).
std::optional<Chunk> take_property(Requestor& r) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(r.display, r.window, r.property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                           &items, &after, &data) != Success) {
        return std::nullopt;
    }
    Chunk chunk;
    chunk.type = type;
    if (data && format == 8) chunk.bytes.assign(reinterpret_cast<const char*>(data), items);
    if (data) XFree(data);
    return chunk;
}

std::string latin1_to_utf8(const std::string& latin1) {
    std::string out;
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

enum class Outcome { text, refused, timed_out };

// One conversion of CLIPBOARD to `target`.
Outcome convert(Requestor& r, Atom target, Clock::time_point deadline, std::string& text) {
    XDeleteProperty(r.display, r.window, r.property);
    XConvertSelection(r.display, r.clipboard, target, r.property, r.window, CurrentTime);
    XEvent event;
    if (!next_event(r, SelectionNotify, event, deadline)) return Outcome::timed_out;
    if (event.xselection.property == 0) return Outcome::refused;
    auto first = take_property(r);
    if (!first) return Outcome::refused;
    if (first->type != r.incr) {
        if (first->type != target) return Outcome::refused;
        text = std::move(first->bytes);
        return Outcome::text;
    }
    // An incremental transfer: each new value is a part, an empty one the end.
    std::string whole;
    for (;;) {
        if (!next_event(r, PropertyNotify, event, deadline)) return Outcome::timed_out;
        if (event.xproperty.atom != r.property || event.xproperty.state != PropertyNewValue) continue;
        auto part = take_property(r);
        if (!part) return Outcome::refused;
        if (part->bytes.empty()) break;
        whole += part->bytes;
        if (whole.size() > clipboard_text_limit) return Outcome::refused;
    }
    text = std::move(whole);
    return Outcome::text;
}

// Lives for the process; opened again after a request that timed out.
std::unique_ptr<Requestor>& shared_requestor() {
    static std::unique_ptr<Requestor> requestor;
    return requestor;
}

}  // namespace

std::string x11_foreign_clipboard_text(const char* display_name, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    auto& requestor = shared_requestor();
    if (requestor && requestor->display_name != (display_name ? display_name : "")) requestor.reset();
    if (!requestor) requestor = open_requestor(display_name);
    if (!requestor) return "";
    Requestor& r = *requestor;
    // Without an owner the server itself refuses the conversion at once.
    std::string text;
    Outcome outcome = convert(r, r.utf8_string, deadline, text);
    if (outcome == Outcome::refused) {
        // An owner from before UTF-8: its STRING is Latin-1.
        outcome = convert(r, XA_STRING, deadline, text);
        if (outcome == Outcome::text) text = latin1_to_utf8(text);
    }
    if (outcome == Outcome::timed_out) requestor.reset();
    return outcome == Outcome::text ? text : "";
}

}  // namespace shell::gtk
