// Pages: the scripts a view gets, the page bridge, and printing.
#include "fixture.hpp"

#include <thread>

namespace gtk_tests {
namespace {

using namespace std::chrono_literals;
using namespace shell;

// Scripts handed over from the main thread, and from another thread (through
// the driver's task queue), run in the order handed over.
TEST(page_scripts, run_in_the_order_handed_over) {
    STARTED_SHELL(shell);
    constexpr int count = 40;
    for (const bool from_thread : {false, true}) {
        SCOPED_TRACE(from_thread ? "from another thread" : "from the main thread");
        ASSERT_TRUE(pane_run_script(shell.main_view(), "window.__order = [];"));
        auto hand_over = [&shell] {
            for (int i = 0; i < count; ++i) {
                ignore_error(pane_run_script(shell.main_view(),
                                             "window.__order.push(" + std::to_string(i) + ");"));
            }
        };
        if (from_thread) {
            // The helper's scripts are queued for the main thread; a task
            // queued after them tells when they have all been handed on.
            bool drained = false;
            std::thread helper([&] {
                hand_over();
                ignore_error(app_post_to_main_thread(shell.app, [&drained] { drained = true; }));
            });
            helper.join();
            ASSERT_TRUE(pump_until([&] { return drained; }));
        } else {
            hand_over();
        }
        auto order = shell.ask_local("order", "report('order', window.__order);");
        ASSERT_TRUE(order);
        Json expected = Json::array();
        for (int i = 0; i < count; ++i) expected.push_back(i);
        EXPECT_EQ(*order, expected);
    }
}

// The shell's scripts come first and the view's own init script after them,
// at document start, in the top frame only.
TEST(page_scripts, init_script_follows_the_shell_scripts_in_the_top_frame_only) {
    STARTED_SHELL(shell);
    const auto loads = shell.server.reports("page", "portal");
    ASSERT_FALSE(loads.empty());
    const Hit& load = loads.back();
    EXPECT_EQ(load.query.at("init"), "ran");
    EXPECT_EQ(load.query.at("initSawApi"), "object");
    EXPECT_EQ(load.query.at("srcdocInit"), "undefined");
}

// Each view, the window's own and every pane (those sharing a web process
// included), composites only the damaged part of a frame.
TEST(views, composite_only_what_changed) {
    STARTED_SHELL(shell);
    WebKitFeatureList* features = webkit_settings_get_all_features();
    WebKitFeature* damage = nullptr;
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (std::string_view(webkit_feature_get_identifier(feature)) == "UseDamagingInformationForCompositing") {
            damage = feature;
        }
    }
    ASSERT_NE(damage, nullptr) << "the web engine has no such feature";
    for (const char* label : {"main", "portal", "foreign"}) {
        SCOPED_TRACE(label);
        WebKitWebView* view = shell.web_view(label);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(webkit_settings_get_feature_enabled(webkit_web_view_get_settings(view), damage));
    }
    webkit_feature_list_unref(features);
}

// What a local page gets back through __SHELL__.invoke.
struct BridgeCase {
    const char* name;
    const char* call;   // a promise, in the local page
    Json expected;      // {"ok": value} or {"error": text}
};

const std::string too_large = "Request refused: the message is larger than the shell takes (1 MiB)";
const std::string unkeyed =
    "Request not allowed by ACL: it did not come through the shell's page API in the view's top document";

TEST(bridge, round_trips_from_the_local_origin) {
    STARTED_SHELL(shell);
    const BridgeCase cases[] = {
        {"an answer is JSON again", "__SHELL__.invoke('echo', {a: [1, 'two', null], b: {c: true}})",
         Json{{"ok", Json{{"a", Json::array({1, "two", nullptr})}, {"b", Json{{"c", true}}}}}}},
        {"core.invoke is the same", "__SHELL__.core.invoke('echo', {x: 'é✓'})",
         Json{{"ok", Json{{"x", "é✓"}}}}},
        {"a name no command has", "__SHELL__.invoke('nope', {})",
         Json{{"error", "command nope not found"}}},
        {"a message that is no text", "window.webkit.messageHandlers.shell.postMessage({name: 'echo'})",
         Json{{"error", "the shell's page messages are JSON text"}}},
        {"a refused name keeps every character, U+0000 too", "__SHELL__.invoke('shell:window/hide\\u0000x')",
         Json{{"error", "Command shell:window/hide" + std::string(1, '\0') + "x not allowed by ACL"}}},
        // {"name":"echo","args":{"pad":"…"}} is 33 characters besides the pad.
        {"a message of 1 MiB", "__SHELL__.invoke('echo', {pad: 'p'.repeat((1 << 20) - 33)}).then(v => v.pad.length)",
         Json{{"ok", (1 << 20) - 33}}},
        {"a message over 1 MiB", "__SHELL__.invoke('echo', {pad: 'p'.repeat((1 << 20) - 32)})",
         Json{{"error", too_large}}},
        {"over 1 MiB as UTF-8, not in characters", "__SHELL__.invoke('echo', {pad: '\u00e9'.repeat(600000)})",
         Json{{"error", too_large}}},
    };
    for (const BridgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = std::string("(") + c.call +
                                   ").then(v => report('bridge', {ok: v}),"
                                   " e => report('bridge', {error: e.message}));";
        auto answer = shell.ask_local("bridge", script);
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, c.expected);
    }
}

// Only the top document of a view is heard: a message that does not come
// through the shell's page script there (a child frame's, or one posted to the
// transport directly) is refused, even on the local origin.
TEST(bridge, hears_only_the_top_document_of_a_view) {
    STARTED_SHELL(shell);
    const std::string echo = "JSON.stringify({name: 'echo', args: {a: 1}})";
    const BridgeCase cases[] = {
        {"an about:blank child frame of the local page",
         "(() => { const frame = document.createElement('iframe'); document.body.appendChild(frame);"
         " return frame.contentWindow.webkit.messageHandlers.shell.postMessage(ECHO); })()",
         Json{{"error", unkeyed}}},
        {"the transport itself, from the top frame", "window.webkit.messageHandlers.shell.postMessage(ECHO)",
         Json{{"error", unkeyed}}},
        {"a large one, refused unread", "window.webkit.messageHandlers.shell.postMessage(ECHO + ' '.repeat(8 << 20))",
         Json{{"error", unkeyed}}},
        {"the page API, for comparison", "__SHELL__.invoke('echo', {a: 1})", Json{{"ok", Json{{"a", 1}}}}},
    };
    for (const BridgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string call = c.call;
        if (auto at = call.find("ECHO"); at != std::string::npos) call.replace(at, 4, echo);
        const std::string script = "(" + call + ").then(v => report('frames', {ok: v}),"
                                   " e => report('frames', {error: e.message}));";
        auto answer = shell.ask_local("frames", script);
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, c.expected);
    }
}

// The sender's origin is the document the view shows. The engine already
// names the target of a load the shell starts itself (here: a new-window
// request loaded in the same view) while the old document still runs; a
// message from that document must not count as the target's.
TEST(bridge, sender_is_the_committed_document_of_the_view) {
    STARTED_SHELL(shell);
    const auto whoami = [&shell] { return shell.whoami_calls; };

    // The portal page on 127.0.0.1 holds the grant.
    int before = whoami();
    ASSERT_TRUE(pane_run_script(shell.portal(), "__SHELL__.invoke('whoami');"));
    EXPECT_TRUE(pump_until([&] { return whoami() == before + 1; }));

    // The foreign page on 127.0.0.4 has none. Its view is sent to a slow page
    // of 127.0.0.1, and the old page asks while that load is provisional.
    const std::string slow = shell.server.origin("127.0.0.1") + "/slow.html?from=foreign";
    before = whoami();
    ASSERT_TRUE(pane_run_script(shell.foreign(),
                                "window.open(" + json_quote_string(slow) + ");"
                                "setTimeout(() => __SHELL__.invoke('whoami'), 500);"));
    ASSERT_TRUE(pump_until([&] { return !shell.server.reports("href", slow).empty(); }));
    pump_for(200ms);
    EXPECT_EQ(whoami(), before);

    // Back to the host without grants, for the other tests.
    const std::string page = shell.server.origin("127.0.0.4") + "/page.html?back";
    ASSERT_TRUE(pane_run_script(shell.foreign(), "location.href = " + json_quote_string(page) + ";"));
    ASSERT_TRUE(pump_until([&] { return !shell.server.reports("href", page).empty(); }));
}

// The engine's print dialog opens for the view; the page's own print function
// (replaced by the page) is not called.
TEST(print, opens_the_engine_dialog_without_calling_the_page_print) {
    STARTED_SHELL(shell);
    bool dialog_seen = false;
    // The dialog runs a nested loop: it is looked for, and dismissed, from
    // inside that loop.
    auto look = [](gpointer data) -> gboolean {
        auto* seen = static_cast<bool*>(data);
        GList* windows = gtk_window_list_toplevels();
        for (GList* it = windows; it; it = it->next) {
            const char* title = gtk_window_get_title(GTK_WINDOW(it->data));
            if (GTK_IS_DIALOG(it->data) && title && std::string_view(title) == "Print" &&
                gtk_widget_get_mapped(GTK_WIDGET(it->data))) {
                *seen = true;
                gtk_dialog_response(GTK_DIALOG(it->data), GTK_RESPONSE_CANCEL);
            }
        }
        g_list_free(windows);
        return *seen ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    };
    const guint looking = g_timeout_add(100, look, &dialog_seen);

    ASSERT_TRUE(pane_print(shell.portal()));
    // Handed over, not shown yet: the dialog opens from the loop.
    EXPECT_FALSE(dialog_seen);
    const bool shown = pump_until([&] { return dialog_seen; }, 15s);
    if (!shown) g_source_remove(looking);
    EXPECT_TRUE(shown);

    const std::size_t before = shell.server.reports("tag", "print-calls").size();
    ASSERT_TRUE(pane_run_script(shell.portal(),
                                "report({tag: 'print-calls', n: String(window.__printCalls)});"));
    ASSERT_TRUE(pump_until([&] { return shell.server.reports("tag", "print-calls").size() > before; }));
    EXPECT_EQ(shell.server.reports("tag", "print-calls").back().query.at("n"), "0");
}

}  // namespace
}  // namespace gtk_tests
