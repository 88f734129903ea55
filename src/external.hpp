// Opening URLs outside the workstation, in the system's URL opener.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string_view>

#include "shell/app.hpp"

namespace velmorant {

// The launches of the system URL opener that pages can cause (every road of
// a portal page ends in open_url): at most launch_limit within any
// launch_window, so that a page cannot flood the desktop with browser
// windows. The rest are dropped; the first dropped launch of a burst writes
// one line to the standard error (flood_log_line), the rest of the burst
// none. One per application, registered as its state.
inline constexpr std::size_t launch_limit = 3;
inline constexpr std::chrono::milliseconds launch_window{2000};
inline constexpr std::string_view flood_log_line =
    "velmorant: a page asked for more than 3 browser launches within 2 s; the rest of this burst is dropped";

class LaunchLimit {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Whether a launch may go now; one that may counts from now on.
    bool admit();
    // The time source (the steady clock unless replaced, by tests).
    void set_clock(Clock clock);

private:
    std::mutex mutex_;
    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
    // The last launch_limit admitted launches, a ring: `next_` is the oldest
    // once it is full.
    std::array<std::chrono::steady_clock::time_point, launch_limit> admitted_{};
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    bool dropping_ = false;   // a launch was dropped since the last admitted one
};

// Opens a portal's own site: "pay" and "admin" exactly, else delivery. The
// user's own button sends it: it is neither limited nor counted.
void open_external(std::string_view portal);
// Opens an absolute http or https URL, trimmed of Unicode white space, when
// the application's LaunchLimit admits it (an application without one is
// not limited).
void open_url(const shell::DesktopApp& app, std::string_view url);

// The text without the characters of the Unicode White_Space property at
// either end.
std::string_view trim_unicode_whitespace(std::string_view text) noexcept;

}  // namespace velmorant
