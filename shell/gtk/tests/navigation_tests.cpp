// The navigation handler hears the view's top-level navigations, each once,
// and never those of its child frames.
#include <algorithm>
#include <memory>

#include "fixture.hpp"

namespace gtk_tests {
namespace {

using namespace std::chrono_literals;
using namespace shell;

// A loopback port nothing listens on (the engine refuses well-known ones such
// as 9 before even trying).
int closed_port() {
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM,
                                   G_SOCKET_PROTOCOL_TCP, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* any_port = g_inet_socket_address_new(loopback, 0);
    g_socket_bind(socket, any_port, TRUE, nullptr);
    GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
    const int port = bound ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)) : 0;
    if (bound) g_object_unref(bound);
    g_object_unref(any_port);
    g_object_unref(loopback);
    g_object_unref(socket);   // closed again: connections are refused
    return port;
}

std::size_t toplevel_count() {
    GList* windows = gtk_window_list_toplevels();
    std::size_t count = 0;
    for (GList* it = windows; it; it = it->next) {
        if (gtk_widget_get_visible(GTK_WIDGET(it->data))) ++count;
    }
    g_list_free(windows);
    return count;
}

TEST(navigation, child_frames_load_undisturbed_and_are_not_offered) {
    STARTED_SHELL(shell);
    const std::size_t frames_before = shell.server.reports("what", "frame").size();
    shell.offered.clear();
    shell.reload_portal_page();
    // The foreign frame loads, then navigates itself to a second page.
    ASSERT_TRUE(pump_until([&] { return shell.server.reports("n", "2").size() > 0 &&
                                        shell.server.reports("what", "frame").size() >= frames_before + 2; }));
    pump_for(300ms);
    const auto frames = shell.server.reports("what", "frame");
    EXPECT_EQ(frames.back().host, "127.0.0.4");
    EXPECT_EQ(frames.back().query.at("n"), "2");
    // The about:blank and srcdoc frames, the foreign frame and its own
    // navigation: none reached the handler.
    EXPECT_EQ(shell.offered, std::vector<std::string>{shell.server.origin("127.0.0.1") + "/portal.html"});
}

struct NavigationCase {
    const char* name;
    std::string script;       // run in the portal page
    std::string target;       // what the handler must see, once
    bool allow;
    bool document_kept;       // the same document stays (denied, before commit)
    std::string shown;        // the URL the view shows afterwards
};

TEST(navigation, top_level_targets_are_offered_once_and_decided) {
    STARTED_SHELL(shell);
    const std::string own = shell.server.origin("127.0.0.1");
    const std::string foreign = shell.server.origin("127.0.0.4");
    const std::string portal = own + "/portal.html";
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port()) + "/nothing";
    auto go = [](const std::string& url) { return "location.href = " + json_quote_string(url) + ";"; };
    auto open = [](const std::string& url) { return "window.open(" + json_quote_string(url) + ");"; };

    const NavigationCase cases[] = {
        {"a foreign link, cancelled at its response", go(foreign + "/page.html"),
         foreign + "/page.html", false, true, portal},
        {"an action URL, which no scheme handles", go("velmorant-action://switch-portal?url=pay"),
         "velmorant-action://switch-portal?url=pay", false, true, portal},
        {"mailto", go("mailto:someone@example.com"), "mailto:someone@example.com", false, true, portal},
        {"a host that refuses the connection", go(refused), refused, false, true, portal},
        {"about:blank, left by going back", go("about:blank"), "about:blank", false, false, portal},
        {"an allowed page", go(own + "/page.html?allowed"), own + "/page.html?allowed", true, false,
         own + "/page.html?allowed"},
        {"a new window, allowed: loaded in the view", open(own + "/page.html?popup"),
         own + "/page.html?popup", true, false, own + "/page.html?popup"},
        {"a new window, refused", open(foreign + "/page.html?popup"), foreign + "/page.html?popup",
         false, true, portal},
    };
    const std::size_t windows_before = toplevel_count();
    int row = 0;
    for (const NavigationCase& c : cases) {
        SCOPED_TRACE(c.name);
        shell.reload_portal_page();
        ASSERT_TRUE(pane_run_script(shell.portal(), "window.__marker = 'kept';"));
        shell.offered.clear();
        const bool allow = c.allow;
        shell.decide = [allow](const std::string&) { return allow; };

        ASSERT_TRUE(pane_run_script(shell.portal(), c.script));
        ASSERT_TRUE(pump_until([&] { return !shell.offered.empty(); }, 15s));
        WebKitWebView* view = shell.web_view("portal");
        ASSERT_NE(view, nullptr);
        const bool arrived = pump_until([&] {
            const char* uri = webkit_web_view_get_uri(view);
            return uri && c.shown == uri && !webkit_web_view_is_loading(view);
        }, 15s);
        pump_for(300ms);
        EXPECT_TRUE(arrived) << "shows " << (webkit_web_view_get_uri(view) ?: "nothing");
        EXPECT_EQ(shell.offered, std::vector<std::string>{c.target});
        EXPECT_EQ(toplevel_count(), windows_before);

        if (c.shown == portal) {
            // No error page: the portal's document (the same one when the
            // navigation never committed) answers.
            const std::string tag = "after-" + std::to_string(row);
            ASSERT_TRUE(pane_run_script(shell.portal(), "report({tag: '" + tag +
                                                            "', marker: String(window.__marker),"
                                                            " href: location.href});"));
            ASSERT_TRUE(pump_until([&] { return !shell.server.reports("tag", tag).empty(); }));
            const Hit after = shell.server.reports("tag", tag).back();
            EXPECT_EQ(after.query.at("href"), portal);
            if (c.document_kept) {
                EXPECT_EQ(after.query.at("marker"), "kept");
            }
        } else {
            EXPECT_FALSE(shell.server.reports("href", c.shown).empty());
        }
        ++row;
    }
    shell.decide = nullptr;
    shell.reload_portal_page();
}

std::string js(const std::string& text) { return json_quote_string(text); }

// How many requests for `path` reached `host` with `key` set to `value`.
std::size_t hits(const Shell& shell, const std::string& host, const std::string& path,
                 const std::string& key, const std::string& value) {
    return std::size_t(std::count_if(shell.server.hits.begin(), shell.server.hits.end(), [&](const Hit& hit) {
        auto it = hit.query.find(key);
        return hit.host == host && hit.path == path && it != hit.query.end() && it->second == value;
    }));
}

TEST(navigation, a_refused_about_document_gives_way_to_an_own_page_never_to_a_blank_view) {
    STARTED_SHELL(shell);
    const std::string own = shell.server.origin("127.0.0.1");
    const std::string foreign = shell.server.origin("127.0.0.4");
    const std::string start = own + "/page.html?start";
    struct {
        const char* name;
        std::string before;   // where the view is when about:blank commits ("" : its first page)
        std::string shown;    // where it goes then
    } cases[] = {
        {"no page before it", "", start},
        {"a foreign page before it", foreign + "/page.html?before", start},
        {"an own page before it", own + "/page.html?before", own + "/page.html?before"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string label = "about-" + std::to_string(n++);
        // The pane outlives the case: its handler holds what it records.
        auto offered = std::make_shared<std::vector<std::string>>();
        PaneSpec spec;
        spec.label = label;
        spec.url = start;
        spec.on_navigation = [offered](const Url& target) {
            offered->push_back(url_text(target));
            return url_scheme(target) != "about";
        };
        ASSERT_TRUE(win_add_pane(shell.window(), spec, {0, 48}, {1000, 652}));
        const WebPane pane{shell.app, label};
        // The driver's own load, which no page announces: the about: document
        // commits and is refused there.
        if (!c.before.empty()) {
            ASSERT_TRUE(pump_until([&] { return !shell.server.reports("href", start).empty(); }));
            ASSERT_TRUE(shell.settle(label));
            ASSERT_TRUE(pane_load_url(pane, c.before));
            ASSERT_TRUE(pump_until([&] { return !shell.server.reports("href", c.before).empty(); }));
            ASSERT_TRUE(shell.settle(label));
        }
        ASSERT_TRUE(pane_load_url(pane, "about:blank"));
        WebKitWebView* view = shell.web_view(label);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(pump_until([&] {
            const char* uri = webkit_web_view_get_uri(view);
            return std::ranges::find(*offered, "about:blank") != offered->end() && uri &&
                   c.shown == uri && !webkit_web_view_is_loading(view);
        }, 15s)) << "shows " << (webkit_web_view_get_uri(view) ?: "nothing");
        pump_for(300ms);
        EXPECT_STREQ(webkit_web_view_get_uri(view), c.shown.c_str());
        ignore_error(pane_hide(pane));
    }
}

TEST(navigation, no_view_sends_a_links_ping) {
    STARTED_SHELL(shell);
    const std::string own = shell.server.origin("127.0.0.1");
    const std::string foreign = shell.server.origin("127.0.0.4");
    const std::string page = own + "/page.html?pinged";
    shell.reload_portal_page();
    ASSERT_TRUE(pane_run_script(shell.portal(),
                                "navigator.sendBeacon(" + js(foreign + "/beacon?road=ping") + ", 'b');"
                                " var a = document.body.appendChild(document.createElement('a'));"
                                " a.href = " + js(page) + "; a.ping = " + js(foreign + "/ping?road=ping") + ";"
                                " a.click();"));
    ASSERT_TRUE(pump_until([&] { return !shell.server.reports("href", page).empty(); }));
    pump_for(500ms);
    EXPECT_EQ(hits(shell, "127.0.0.4", "/ping", "road", "ping"), 0u) << "the ping was sent";
    // Nothing but the ping: the page's beacon goes out.
    EXPECT_EQ(hits(shell, "127.0.0.4", "/beacon", "road", "ping"), 1u);
    shell.reload_portal_page();
}

}  // namespace
}  // namespace gtk_tests
