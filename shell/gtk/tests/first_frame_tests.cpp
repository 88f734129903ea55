// A view's first frame: the engine is not asked to draw a view before its
// page can show anything, so its wait for that frame never stops the loop.
#include "fixture.hpp"

namespace gtk_tests {
namespace {

using namespace std::chrono_literals;
using namespace shell;

// The longest time the loop went without running a 5-ms timer.
struct LoopWatch {
    gint64 last = g_get_monotonic_time();
    gint64 longest = 0;
    guint source = g_timeout_add(5, tick, this);
    ~LoopWatch() { g_source_remove(source); }
    static gboolean tick(gpointer data) {
        auto* watch = static_cast<LoopWatch*>(data);
        const gint64 now = g_get_monotonic_time();
        watch->longest = std::max(watch->longest, now - watch->last);
        watch->last = now;
        return G_SOURCE_CONTINUE;
    }
};

// A pane on the local origin has a web process of its own, started with the
// pane, and its page is served by this very loop: a draw that waited for its
// first frame could only end at the engine's time-out of half a second.
TEST(first_frame, a_new_view_is_drawn_once_loaded_without_stopping_the_loop) {
    STARTED_SHELL(shell);
    LoopWatch watch;
    PaneSpec spec;
    spec.label = "first_frame";
    spec.url = shell.local_page_url;
    ASSERT_TRUE(win_add_pane(shell.window(), spec, {0, 48}, {1000, 652}));
    WebKitWebView* view = shell.web_view("first_frame");
    ASSERT_NE(view, nullptr);

    struct Seen {
        bool started = false;
        bool finished = false;
        bool drawn_after_load = false;
    } seen;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         auto* s = static_cast<Seen*>(data);
                         if (event == WEBKIT_LOAD_STARTED) s->started = true;
                         if (event == WEBKIT_LOAD_FINISHED) s->finished = true;
                     }), &seen);
    // Shown once its web process runs and its page has begun to load, as
    // the window's own view is at the end of a start-up.
    ASSERT_TRUE(pane_hide({shell.app, "first_frame"}));
    ASSERT_TRUE(pump_until([&] { return seen.started; }, 10s));
    ASSERT_TRUE(pane_show({shell.app, "first_frame"}));
    // Runs only when the engine's own draw ran before it.
    const gulong drawn = g_signal_connect_after(view, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
        auto* s = static_cast<Seen*>(data);
        if (s->finished) s->drawn_after_load = true;
        return FALSE;
    }), &seen);
    EXPECT_TRUE(pump_until([&] { return seen.drawn_after_load; }, 10s)) << "the loaded view was never drawn";
    pump_for(300ms);
    g_signal_handler_disconnect(view, drawn);
    g_signal_handlers_disconnect_by_data(view, &seen);
    ignore_error(pane_hide({shell.app, "first_frame"}));

    EXPECT_LT(watch.longest, gint64(400'000)) << "the loop stood still for " << watch.longest / 1000 << " ms";
}

}  // namespace
}  // namespace gtk_tests
