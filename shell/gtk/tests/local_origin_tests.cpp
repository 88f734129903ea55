// The shell's local origin and the application's profile.
#include "fixture.hpp"

#include <filesystem>

namespace gtk_tests {
namespace {

using namespace std::chrono_literals;
using namespace shell;

struct Seen {
    std::string mime;
    std::string failure;
};

void response_seen(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                   gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return;
    auto* response = webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    static_cast<Seen*>(data)->mime = webkit_uri_response_get_mime_type(response);
}

gboolean failure_seen(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
    static_cast<Seen*>(data)->failure = error->message;
    return FALSE;
}

// Loads `url` in the hidden "foreign" view and tells what came of it.
Seen load(Shell& shell, const std::string& url) {
    Seen seen;
    WebKitWebView* view = shell.web_view("foreign");
    EXPECT_NE(view, nullptr);
    if (!view) return seen;
    const gulong on_response = g_signal_connect(view, "decide-policy", G_CALLBACK(response_seen), &seen);
    const gulong on_failure = g_signal_connect(view, "load-failed", G_CALLBACK(failure_seen), &seen);
    EXPECT_TRUE(pane_run_script(shell.foreign(), "location.href = " + json_quote_string(url) + ";"));
    pump_until([&] { return !seen.mime.empty() || !seen.failure.empty(); }, 10s);
    shell.settle("foreign");
    g_signal_handler_disconnect(view, on_response);
    g_signal_handler_disconnect(view, on_failure);
    return seen;
}

TEST(local_origin, serves_assets_with_their_type_and_refuses_missing_ones_clearly) {
    STARTED_SHELL(shell);
    EXPECT_EQ(load(shell, "shell://localhost/index.html").mime, "text/html");
    EXPECT_EQ(load(shell, "shell://localhost/missing.html").failure, "asset not found: /missing.html");
    EXPECT_EQ(load(shell, "shell://elsewhere/index.html").failure,
              "no such host on the shell's origin: shell://elsewhere/index.html");
    // Back to a page of the host without grants, for the other tests.
    const std::string page = shell.server.origin("127.0.0.4") + "/page.html";
    EXPECT_EQ(load(shell, page).mime, "text/html");
}

// The local page holds the bridge's rights, so it holds no frames or objects
// of another document and does not leave the local origin, by a link, a
// location change or a new window.
TEST(local_origin, documents_embed_nothing_and_the_view_stays_local) {
    STARTED_SHELL(shell);
    const std::string foreign = shell.server.origin("127.0.0.4");
    const auto requested = [&](const std::string& query) {
        for (const Hit& hit : shell.server.hits) {
            if (hit.query.contains(query)) return true;
        }
        return false;
    };
    const std::string embed = "(() => {"
        " const frame = document.createElement('iframe'); frame.src = " + json_quote_string(foreign + "/page.html?framed=1") + ";"
        " const object = document.createElement('object'); object.data = " + json_quote_string(foreign + "/page.html?object=1") + ";"
        " const data = document.createElement('iframe'); data.src = 'data:text/html,<script>fetch(" +
        json_quote_string(foreign + "/report?data=1") + ")</script>';"
        " document.body.append(frame, object, data); return 'embedded'; })()";
    auto embedded = shell.ask_local("embed", "report('embed', " + embed + ");");
    ASSERT_TRUE(embedded);
    const std::string leave = "report('leave', 'leaving');"
        " window.open(" + json_quote_string(foreign + "/page.html?opened=1") + ");"
        " setTimeout(() => { location.href = " + json_quote_string(foreign + "/page.html?left=1") + "; }, 100);";
    ASSERT_TRUE(shell.ask_local("leave", leave));
    pump_for(1500ms);
    for (const char* query : {"framed", "object", "data", "opened", "left"}) {
        EXPECT_FALSE(requested(query)) << query;
    }
    const char* uri = webkit_web_view_get_uri(shell.web_view("main"));
    EXPECT_EQ(std::string(uri ? uri : ""), shell.local_page_url);
    auto still = shell.ask_local("still", "report('still', location.href);");
    ASSERT_TRUE(still);
    EXPECT_EQ(*still, shell.local_page_url);
}

// A secure context with local storage, kept in the profile under the XDG
// data and cache folders named by the identifier, and nothing else there.
TEST(local_origin, is_a_secure_context_whose_storage_lives_in_the_profile) {
    STARTED_SHELL(shell);
    auto answer = shell.ask_local("storage",
                                  "localStorage.setItem('probe', 'kept');"
                                  "report('storage', [window.isSecureContext, localStorage.getItem('probe')]);");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, Json::array({true, "kept"}));

    namespace fs = std::filesystem;
    const std::string identifier = "com.example.gtk-driver-tests";
    const fs::path data = std::getenv("XDG_DATA_HOME");
    const fs::path cache = std::getenv("XDG_CACHE_HOME");
    EXPECT_TRUE(pump_until([&] { return fs::exists(data / identifier / "localstorage"); }, 10s));
    EXPECT_TRUE(fs::is_directory(cache / identifier));
    for (const auto& entry : fs::directory_iterator(data)) {
        const std::string name = entry.path().filename();
        // "applications" holds the tests' fake browser; the second
        // application of the window tests has a profile of its own.
        EXPECT_TRUE(name == identifier || name == "applications" || name == identifier + ".close") << name;
    }
    for (const auto& entry : fs::directory_iterator(cache)) {
        const std::string name = entry.path().filename();
        EXPECT_TRUE(name == identifier || name == identifier + ".close") << name;
    }
}

}  // namespace
}  // namespace gtk_tests
