// A clipboard read as the shell's commands make it, with a check that the
// main loop ran nothing while it waited.
#pragma once

#include <chrono>
#include <string>

#include "fixture.hpp"

namespace gtk_tests {

using Clock = std::chrono::steady_clock;

// Counts what the main loop dispatched: an idle source, a due timeout and a
// task posted to the shell's queue, all ready before the read starts.
struct LoopProbe {
    int idles = 0;
    int timeouts = 0;
    int tasks = 0;
    guint idle = 0;
    guint timeout = 0;

    explicit LoopProbe(Shell& shell);
    ~LoopProbe();
    int dispatched() const { return idles + timeouts + tasks; }
};

struct Read {
    std::string text;
    Clock::duration took;
    int dispatched;   // sources the loop ran during the read
};

// One read, right here (inside a signal handler, say), the loop not run.
Read read_clipboard_here(Shell& shell);
// One read, then the loop run until the probe's sources have had their turn.
Read read_clipboard_now(Shell& shell);

// A widget of this process takes the clipboard with `text`.
void gtk_takes_the_clipboard(const std::string& text);

}  // namespace gtk_tests
