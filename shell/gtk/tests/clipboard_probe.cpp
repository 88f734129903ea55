/*
 * Sets up the probe and the timed clipboard reads. The probe readies an idle source, a zero-delay
 * timeout and a task posted to the shell's queue, each bumping its own counter when run. A read
 * times the driver's call and records how many of the three had run by then. read_clipboard_now
 * then pumps the loop until all three have run.
 */
#include "clipboard_probe.hpp"

namespace gtk_tests {

using namespace std::chrono_literals;

LoopProbe::LoopProbe(Shell& shell) {
    idle = g_idle_add([](gpointer data) -> gboolean {
        auto* probe = static_cast<LoopProbe*>(data);
        ++probe->idles;
        // Zeroing the id tells the destructor the source has already gone.
        probe->idle = 0;
        return G_SOURCE_REMOVE;
    }, this);
    timeout = g_timeout_add(0, [](gpointer data) -> gboolean {
        auto* probe = static_cast<LoopProbe*>(data);
        ++probe->timeouts;
        probe->timeout = 0;
        return G_SOURCE_REMOVE;
    }, this);
    shell.core().driver->post([this] { ++tasks; });
}

LoopProbe::~LoopProbe() {
    if (idle) g_source_remove(idle);
    if (timeout) g_source_remove(timeout);
}

namespace {

Read read_with(Shell& shell, LoopProbe& probe) {
    const auto start = Clock::now();
    auto text = shell.core().driver->read_clipboard_text();
    const auto took = Clock::now() - start;
    // A failed read gives "(error)" as its text, so the tests' text comparisons fail too.
    EXPECT_TRUE(text) << (text ? "" : text.error().text);
    return Read{text.value_or("(error)"), took, probe.dispatched()};
}

}  // namespace

Read read_clipboard_here(Shell& shell) {
    LoopProbe probe(shell);
    return read_with(shell, probe);
}

Read read_clipboard_now(Shell& shell) {
    LoopProbe probe(shell);
    const Read read = read_with(shell, probe);
    // The probe's sources do run once the loop runs again.
    pump_until([&] { return probe.dispatched() == 3; }, 5s);
    EXPECT_EQ(probe.dispatched(), 3);
    return read;
}

void gtk_takes_the_clipboard(const std::string& text) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.c_str(), -1);
    // Returns once the X server reports some owner, so a read that follows finds the selection
    // taken.
    pump_until([] {
        return gdk_selection_owner_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD) != nullptr;
    }, 5s);
}

}  // namespace gtk_tests
