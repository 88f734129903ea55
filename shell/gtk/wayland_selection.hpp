// Another Wayland client's clipboard text, read through GDK within a bound.
//
// The compositor announces the selection (an offer of the owner's formats) to
// the client with the keyboard focus, when the selection changes and when the
// focus comes back; GDK keeps the newest offer. A reader asks the offer for
// one format, and the owner writes it into a pipe. GDK reads that pipe with
// asynchronous reads on the thread's default main context: read that way, an
// answer would wait for the application's loop, and a read made right after
// the window got the focus back would answer the text from before. So the
// conversion is started while a main context of our own is the thread's
// default: GDK's reads of the pipe then run on that context, which is turned
// alone, while the read waits, without dispatching anything of the loop's.
// GDK keeps what it read for each format until the next offer.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <vector>

namespace shell::gtk {

class WaylandSelection {
public:
    // For the display's clipboard; main thread only.
    explicit WaylandSelection(GdkDisplay* display);
    ~WaylandSelection();
    WaylandSelection(const WaylandSelection&) = delete;
    WaylandSelection& operator=(const WaylandSelection&) = delete;

    // The selection's bytes in the first text format it offers
    // (text/plain;charset=utf-8, UTF8_STRING, then text/plain, which a
    // program that quit leaves with the compositor); "" when there is no
    // selection, no text, or no whole answer within `wait`.
    std::string text(std::chrono::milliseconds wait);

private:
    bool turn(std::chrono::milliseconds wait);
    static gboolean drain(gpointer self);

    GtkWidget* requestor_ = nullptr;     // an invisible widget's window asks
    GMainContext* reads_ = nullptr;      // where GDK reads the owner's pipe
    std::vector<int> own_fds_;           // what `reads_` polls with no source
    guint drain_source_ = 0;             // turns `reads_` after a read gave up
};

}  // namespace shell::gtk
