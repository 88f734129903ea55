#include "wayland_selection.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "clipboard_text.hpp"

namespace shell::gtk {
namespace {

using Clock = std::chrono::steady_clock;

// The text formats, in the order they are asked for. GTK's own text request
// never asks for text/plain, the one format that weston keeps of a program's
// text once that program has quit.
constexpr std::array<std::string_view, 3> text_types = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"};

// How often a read that gave up turns the reads' context afterwards.
constexpr guint drain_interval_ms = 20;

// The descriptors `context` polls: its sources' and its own wake-up one.
struct Polls {
    bool ready = false;
    gint priority = 0;
    gint timeout = -1;
    std::vector<GPollFD> fds;
};
Polls prepare(GMainContext* context) {
    Polls polls;
    polls.ready = g_main_context_prepare(context, &polls.priority);
    polls.fds.resize(4);
    for (;;) {
        const gint needed = g_main_context_query(context, polls.priority, &polls.timeout, polls.fds.data(),
                                                 gint(polls.fds.size()));
        const bool fitted = needed <= gint(polls.fds.size());
        polls.fds.resize(std::size_t(needed));
        if (fitted) return polls;
    }
}

}  // namespace

// One turn of the reads' context: its ready sources are dispatched, after
// waiting at most `wait` for one. False when no source is left to wait for.
bool WaylandSelection::turn(std::chrono::milliseconds wait) {
    if (!g_main_context_acquire(reads_)) return false;
    Polls polls = prepare(reads_);
    const bool waiting = polls.ready || polls.timeout >= 0 ||
                         std::any_of(polls.fds.begin(), polls.fds.end(), [this](const GPollFD& fd) {
                             return std::find(own_fds_.begin(), own_fds_.end(), fd.fd) == own_fds_.end();
                         });
    if (waiting) {
        int poll_ms = polls.ready ? 0 : int(wait.count());
        if (polls.timeout >= 0) poll_ms = std::min(poll_ms, polls.timeout);
        g_poll(polls.fds.data(), guint(polls.fds.size()), poll_ms);
    }
    if (g_main_context_check(reads_, polls.priority, polls.fds.data(), gint(polls.fds.size()))) {
        g_main_context_dispatch(reads_);
    }
    g_main_context_release(reads_);
    return waiting;
}

namespace {

// Starts a conversion of the clipboard to `target` for `requestor` and, once
// GDK has it, takes it (which also takes the requestor off GDK's list).
void convert(GdkWindow* requestor, GdkAtom target) {
    gdk_selection_convert(requestor, GDK_SELECTION_CLIPBOARD, target, GDK_CURRENT_TIME);
}
std::string take(GdkWindow* requestor) {
    guchar* data = nullptr;
    const gint length = gdk_selection_property_get(requestor, &data, nullptr, nullptr);
    std::string bytes = data && length > 0 ? std::string(reinterpret_cast<const char*>(data), std::size_t(length))
                                           : std::string();
    g_free(data);
    return bytes;
}

// The first text format among those the offer names.
GdkAtom first_text_type(GdkWindow* requestor) {
    convert(requestor, gdk_atom_intern_static_string("TARGETS"));
    const std::string atoms = take(requestor);   // GDK answers it on the spot
    const auto* offered = reinterpret_cast<const GdkAtom*>(atoms.data());
    const std::size_t count = atoms.size() / sizeof(GdkAtom);
    for (std::string_view wanted : text_types) {
        const GdkAtom atom = gdk_atom_intern(std::string(wanted).c_str(), FALSE);
        if (std::find(offered, offered + count, atom) != offered + count) return atom;
    }
    return GDK_NONE;
}

}  // namespace

WaylandSelection::WaylandSelection(GdkDisplay* display) {
    requestor_ = gtk_invisible_new_for_screen(gdk_display_get_default_screen(display));
    gtk_widget_realize(requestor_);
    reads_ = g_main_context_new();
    // Without a source, a context still polls its own wake-up descriptor.
    g_main_context_acquire(reads_);
    Polls idle = prepare(reads_);
    g_main_context_check(reads_, idle.priority, idle.fds.data(), gint(idle.fds.size()));
    g_main_context_release(reads_);
    for (const GPollFD& fd : idle.fds) own_fds_.push_back(fd.fd);
}

WaylandSelection::~WaylandSelection() {
    if (drain_source_) g_source_remove(drain_source_);
    gtk_widget_destroy(requestor_);
    g_main_context_unref(reads_);
}

std::string WaylandSelection::text(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    GdkWindow* requestor = gtk_widget_get_window(requestor_);
    g_main_context_push_thread_default(reads_);
    const GdkAtom type = first_text_type(requestor);
    if (type == GDK_NONE) {
        g_main_context_pop_thread_default(reads_);
        return "";
    }
    // A conversion GDK already holds is answered at once; a new one reads
    // the owner's pipe on `reads_`, until the owner has closed it. (One that
    // another part of the application started is read on the loop's context
    // instead: it is taken as it stands, all of a small text or nothing.)
    convert(requestor, type);
    // The request to the owner goes out now, not at the loop's next turn.
    gdk_display_flush(gtk_widget_get_display(requestor_));
    bool whole = true;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (!turn(std::max(left, std::chrono::milliseconds(0)))) break;
        if (left.count() <= 0) {
            whole = false;
            break;
        }
    }
    g_main_context_pop_thread_default(reads_);
    std::string bytes = take(requestor);
    if (whole) return bytes.size() > clipboard_text_limit ? std::string() : bytes;
    // Given up: the owner's answer is still read, off the loop's own turns,
    // so that GDK's copy is whole for the next read (and for any paste).
    if (!drain_source_) drain_source_ = g_timeout_add(drain_interval_ms, drain, this);
    return "";
}

gboolean WaylandSelection::drain(gpointer self) {
    auto* selection = static_cast<WaylandSelection*>(self);
    g_main_context_push_thread_default(selection->reads_);
    const bool more = selection->turn(std::chrono::milliseconds(0));
    g_main_context_pop_thread_default(selection->reads_);
    if (more) return G_SOURCE_CONTINUE;
    selection->drain_source_ = 0;
    return G_SOURCE_REMOVE;
}

}  // namespace shell::gtk
