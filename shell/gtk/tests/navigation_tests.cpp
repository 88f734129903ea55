// The navigation handler hears the view's top-level navigations, each once,
// before they start wherever the engine lets the shell know, and never those
// of its child frames.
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
    // Binding to port 0 lets the system pick a free port; errors are not checked, and 0 is given
    // when no bound address can be read.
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

// Only visible toplevels count; the navigation tests compare this count before and after to show
// that no window.open produced a window.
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
    // Frame reports from earlier loads are counted, so only the reload below is judged.
    const std::size_t frames_before = shell.server.reports("what", "frame").size();
    shell.offered.clear();
    shell.reload_portal_page();
    // The foreign frame loads, then navigates itself to a second page.
    ASSERT_TRUE(pump_until([&] { return shell.server.reports("n", "2").size() > 0 &&
                                        shell.server.reports("what", "frame").size() >= frames_before + 2; }));
    pump_for(300ms);
    const auto frames = shell.server.reports("what", "frame");
    // The last frame report comes from the foreign host, after its self-navigation, so the handler
    // did not stop it.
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
    // False where the navigation commits and the view is brought back, which makes a new document.
    bool document_kept;       // the same document stays (denied, before commit)
    std::string shown;        // the URL the view shows afterwards
};

TEST(navigation, top_level_targets_are_offered_once_and_decided) {
    STARTED_SHELL(shell);
    const std::string own = shell.server.origin("127.0.0.1");
    const std::string foreign = shell.server.origin("127.0.0.4");
    const std::string portal = own + "/portal.html";
    // A loopback URL on a port that was just closed, so the connection is refused.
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
        // Each case starts from a freshly loaded portal page carrying a marker; a marker still
        // there afterwards means the same document survived.
        shell.reload_portal_page();
        ASSERT_TRUE(pane_run_script(shell.portal(), "window.__marker = 'kept';"));
        shell.offered.clear();
        const bool allow = c.allow;
        // `allow` is captured by value, so the handler keeps this case's decision even after the
        // loop moves on.
        shell.decide = [allow](const std::string&) { return allow; };

        ASSERT_TRUE(pane_run_script(shell.portal(), c.script));
        ASSERT_TRUE(pump_until([&] { return !shell.offered.empty(); }, 15s));
        WebKitWebView* view = shell.web_view("portal");
        ASSERT_NE(view, nullptr);
        // Arrived means the view shows the expected URL and has stopped loading.
        const bool arrived = pump_until([&] {
            const char* uri = webkit_web_view_get_uri(view);
            return uri && c.shown == uri && !webkit_web_view_is_loading(view);
        }, 15s);
        pump_for(300ms);
        // GNU's ?: prints "nothing" when the view has no URI.
        EXPECT_TRUE(arrived) << "shows " << (webkit_web_view_get_uri(view) ?: "nothing");
        // Exactly one offer per case: a refusal is not offered a second time, and an allowed
        // target is not offered again on arrival.
        EXPECT_EQ(shell.offered, std::vector<std::string>{c.target});
        // No case leaves an extra visible window; an allowed window.open is expected to load in
        // the same view.
        EXPECT_EQ(toplevel_count(), windows_before);

        // The view is back on the portal page: the page is asked to report with a tag unique to
        // the row, so one case's report cannot answer another.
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
            // The marker is checked only where the navigation never committed; the about:blank
            // case comes back by going back, which makes a new document.
            if (c.document_kept) {
                EXPECT_EQ(after.query.at("marker"), "kept");
            }
        } else {
            // The page reached reported its own address to the server.
            EXPECT_FALSE(shell.server.reports("href", c.shown).empty());
        }
        ++row;
    }
    // Cleared so that later tests get the default handler, under which every navigation goes
    // ahead.
    shell.decide = nullptr;
    shell.reload_portal_page();
}

// ---- decided before they start ------------------------------------------------

std::string js(const std::string& text) { return json_quote_string(text); }

// `text` as one query value.
std::string escaped(const std::string& text) {
    // With no reserved characters allowed, "/", ":", "?" and "=" are all percent-escaped, so a
    // whole URL fits in one query value; for example "a?b=c" becomes "a%3Fb%3Dc".
    gchar* value = g_uri_escape_string(text.c_str(), nullptr, FALSE);
    std::string out = value;
    g_free(value);
    return out;
}

// How many requests for `path` reached `host` with `key` set to `value`.
std::size_t hits(const Shell& shell, const std::string& host, const std::string& path,
                 const std::string& key, const std::string& value) {
    return std::size_t(std::count_if(shell.server.hits.begin(), shell.server.hits.end(), [&](const Hit& hit) {
        // find rather than [] because `hit` is const, and a request without `key` must not count.
        auto it = hit.query.find(key);
        return hit.host == host && hit.path == path && it != hit.query.end() && it->second == value;
    }));
}

// What the portal page tells of itself: its address, whether it is the same
// document as before (the marker) and how often it began to leave.
Hit portal_state(Shell& shell, const std::string& tag) {
    EXPECT_TRUE(pane_run_script(shell.portal(), "report({tag: " + js(tag) +
                                                    ", href: location.href, marker: String(window.__marker),"
                                                    " left: String(window.__left)});"));
    EXPECT_TRUE(pump_until([&] { return !shell.server.reports("tag", tag).empty(); }));
    const auto reports = shell.server.reports("tag", tag);
    // An empty Hit when no report arrived, so the caller's checks fail instead of the call.
    return reports.empty() ? Hit{} : reports.back();
}

// The portal page loaded again, with its foreign frame moved on by itself
// (a step of the frame's own history, which must not fall among a test's).
void reload_portal_page_and_frame(Shell& shell) {
    // Reports from earlier loads are counted first, so the wait is for this load's frame to reach
    // n=2.
    const std::size_t moved = shell.server.reports("n", "2").size();
    shell.reload_portal_page();
    ASSERT_TRUE(pump_until([&] { return shell.server.reports("n", "2").size() > moved; }));
    ASSERT_TRUE(shell.settle("portal"));
}

void mark_portal_document(Shell& shell) {
    // __left counts beforeunload events, so a report shows whether the document began to leave
    // even though it stayed.
    ASSERT_TRUE(pane_run_script(shell.portal(),
                                "window.__marker = 'kept'; window.__left = 0;"
                                " addEventListener('beforeunload', function () { window.__left++; });"));
}

struct RoadCase {
    const char* road;
    std::string script;                 // run in the portal page, which must stay
    std::vector<std::string> offered;   // what the handler sees, in order
    // Only the redirect case expects 1: the own /redirect URL is allowed, so the document starts
    // to leave before the redirected target is refused.
    int left = 0;                       // beforeunload events: a redirect follows an own page's load
};

TEST(navigation, every_road_out_of_the_top_document_is_decided_before_it_starts) {
    STARTED_SHELL(shell);
    const std::string own = shell.server.origin("127.0.0.1");
    const std::string foreign = shell.server.origin("127.0.0.4");
    // Each road gets its own target, so the server can tell whether that particular road sent a
    // request.
    auto target = [&](const char* road) { return foreign + "/page.html?road=" + road; };
    // The target is escaped to one query value, so the server's redirect gets the whole foreign
    // URL as `to`.
    const std::string redirect = own + "/redirect?to=" + escaped(target("redirect"));

    const RoadCase cases[] = {
        {"href", "location.href = " + js(target("href")), {target("href")}},
        {"replace", "location.replace(" + js(target("replace")) + ")", {target("replace")}},
        {"meta", "var meta = document.createElement('meta'); meta.httpEquiv = 'refresh';"
                 " meta.content = '0; url=' + " + js(target("meta")) + "; document.head.append(meta);",
         {target("meta")}},
        {"shadow-form", "var root = document.body.appendChild(document.createElement('div'))"
                        ".attachShadow({mode: 'closed'});"
                        " root.innerHTML = '<form method=post action=" + target("shadow-form") +
                            "><input name=card value=4111><button>pay</button></form>';"
                        " root.querySelector('button').click();",
         {target("shadow-form")}},
        {"shadow-link", "var root = document.body.appendChild(document.createElement('div'))"
                        ".attachShadow({mode: 'closed'});"
                        " root.innerHTML = '<a href=" + target("shadow-link") + ">away</a>';"
                        " root.querySelector('a').click();",
         {target("shadow-link")}},
        {"redirect", "location.href = " + js(redirect), {redirect, target("redirect")}, 1},
    };
    for (const RoadCase& c : cases) {
        SCOPED_TRACE(c.road);
        shell.reload_portal_page();
        mark_portal_document(shell);
        shell.offered.clear();
        // Only URLs under the own origin go ahead; the prefix with its trailing "/" means a
        // foreign host or port never matches.
        shell.decide = [own](const std::string& url) { return url.starts_with(own + "/"); };

        ASSERT_TRUE(pane_run_script(shell.portal(), c.script));
        // Waits for as many offers as expected, then gives another 500 ms, so that an extra offer
        // would still be caught.
        ASSERT_TRUE(pump_until([&] { return shell.offered.size() >= c.offered.size(); }, 15s));
        pump_for(500ms);
        EXPECT_EQ(shell.offered, c.offered);
        // Zero requests shows that the refusal came before the request was sent, not after a
        // response.
        EXPECT_EQ(hits(shell, "127.0.0.4", "/page.html", "road", c.road), 0u) << "the target was sent a request";
        Hit after = portal_state(shell, std::string("after-") + c.road);
        // The report shows the same document, at its own address, after the refused road.
        EXPECT_EQ(after.query["href"], own + "/portal.html");
        EXPECT_EQ(after.query["marker"], "kept") << "the document stays";
        EXPECT_EQ(after.query["left"], std::to_string(c.left));
    }
    shell.decide = nullptr;
}

TEST(navigation, a_child_frames_redirect_is_never_offered) {
    STARTED_SHELL(shell);
    const std::string own = shell.server.origin("127.0.0.1");
    const std::string foreign = shell.server.origin("127.0.0.4");
    // A frame on the foreign host that the server moves on to another of its
    // pages: a refusal would keep the frame from getting there.
    auto frame = [&](const char* when) {
        // The server's /redirect moves the frame to this foreign page; its arrival proves the
        // redirect was not refused.
        const std::string moved = foreign + "/moved.html?when=" + when;
        return "var frame = document.createElement('iframe'); frame.src = " +
               js(foreign + "/redirect?to=" + escaped(moved)) +
               "; document.body.append(frame);";
    };
    // In the first case nothing is offered. In the second only the top document's own slow.html is
    // offered: the frame's redirect happens while that load is still provisional and must not be
    // taken for the top document's.
    struct {
        const char* when;
        std::string script;
        std::vector<std::string> offered;
    } cases[] = {
        {"idle", frame("idle"), {}},
        // The top document has begun to leave: the main frame's load of the
        // held page is provisional when the frame is moved.
        {"provisional", "location.href = " + js(own + "/slow.html") + "; setTimeout(function () { " +
                            frame("provisional") + " }, 300);",
         {own + "/slow.html"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        shell.reload_portal_page();
        shell.offered.clear();
        shell.decide = [own](const std::string& url) { return url.starts_with(own + "/"); };
        ASSERT_TRUE(pane_run_script(shell.portal(), c.script));
        // Waiting for the frame's arrival, rather than for an offer, since an offer is exactly
        // what must not happen.
        EXPECT_TRUE(pump_until([&] { return hits(shell, "127.0.0.4", "/moved.html", "when", c.when) > 0; }, 15s))
            << "the frame was moved on";
        shell.settle("portal");
        // Compared only after the view has settled, so any late offer would also show.
        EXPECT_EQ(shell.offered, c.offered);
    }
    shell.decide = nullptr;
    shell.reload_portal_page();
}

TEST(navigation, history_steps_of_the_view_are_decided_before_they_start_those_of_a_frame_never) {
    STARTED_SHELL(shell);
    const std::string own = shell.server.origin("127.0.0.1");
    const std::string portal = own + "/portal.html";
    const std::string page = own + "/page.html?step";
    // The frame has already made its own navigation, so the top document's step back is not among
    // the frame's history entries.
    reload_portal_page_and_frame(shell);
    ASSERT_TRUE(pane_run_script(shell.portal(), "location.href = " + js(page)));
    ASSERT_TRUE(pump_until([&] { return !shell.server.reports("href", page).empty(); }));
    ASSERT_TRUE(shell.settle("portal"));
    WebKitWebView* view = shell.web_view("portal");
    WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(view);
    // The back item is checked, so that history.back below targets the portal page and nothing
    // else.
    ASSERT_TRUE(pump_until([&] {
        WebKitBackForwardListItem* back = webkit_back_forward_list_get_back_item(history);
        return back && webkit_back_forward_list_item_get_uri(back) == portal;
    })) << "the portal page is the one before";
    // The marker goes on page.html, the document that must stay when the step back is refused.
    mark_portal_document(shell);

    // Refused: nothing is requested and the page stays.
    auto portal_requests = [&] {
        return std::count_if(shell.server.hits.begin(), shell.server.hits.end(),
                             [](const Hit& hit) { return hit.path == "/portal.html"; });
    };
    const auto before = portal_requests();
    shell.offered.clear();
    // Every target is refused, the step back included.
    shell.decide = [](const std::string&) { return false; };
    ASSERT_TRUE(pane_run_script(shell.portal(), "history.back();"));
    ASSERT_TRUE(pump_until([&] { return !shell.offered.empty(); }, 15s));
    pump_for(500ms);
    EXPECT_EQ(shell.offered, std::vector<std::string>{portal});
    // The request count has not changed: the step back was decided before anything went out.
    EXPECT_EQ(portal_requests(), before);
    EXPECT_STREQ(webkit_web_view_get_uri(view), page.c_str());
    EXPECT_EQ(portal_state(shell, "history-refused").query["marker"], "kept");

    // Allowed: offered once, not again when it arrives.
    shell.offered.clear();
    // nullptr brings back the fixture's default handler, under which every target goes ahead.
    shell.decide = nullptr;
    ASSERT_TRUE(pane_run_script(shell.portal(), "history.back();"));
    ASSERT_TRUE(pump_until([&] { return webkit_web_view_get_uri(view) == portal && !webkit_web_view_is_loading(view); }));
    pump_for(300ms);
    // Offered once, before the step; its arrival is not offered again.
    EXPECT_EQ(shell.offered, std::vector<std::string>{portal});

    // A step of a child frame's own history is the frame's.
    reload_portal_page_and_frame(shell);
    const std::string moved = shell.server.origin("127.0.0.4") + "/moved.html?when=step";
    // Changing the frame's src adds an entry to the frame's own history, so the history.back below
    // moves the frame, not the view.
    ASSERT_TRUE(pane_run_script(shell.portal(), "document.getElementById('foreign').src = " + js(moved)));
    ASSERT_TRUE(pump_until([&] { return hits(shell, "127.0.0.4", "/moved.html", "when", "step") > 0; }));
    ASSERT_TRUE(shell.settle("portal"));
    const std::size_t frames = shell.server.reports("what", "frame").size();
    shell.offered.clear();
    shell.decide = [](const std::string&) { return false; };
    ASSERT_TRUE(pane_run_script(shell.portal(), "history.back();"));
    // A fresh frame report shows the frame did go back even though every target is refused.
    EXPECT_TRUE(pump_until([&] { return shell.server.reports("what", "frame").size() > frames; }, 15s))
        << "the frame went back";
    pump_for(300ms);
    // The frame's step reached no handler, and the top document stayed where it was.
    EXPECT_EQ(shell.offered, std::vector<std::string>{});
    EXPECT_STREQ(webkit_web_view_get_uri(view), portal.c_str());
    shell.decide = nullptr;
}

TEST(navigation, the_pages_own_same_document_navigations_are_as_the_page_makes_them) {
    STARTED_SHELL(shell);
    const std::string own = shell.server.origin("127.0.0.1");
    reload_portal_page_and_frame(shell);
    mark_portal_document(shell);
    shell.offered.clear();
    // A router of the page's own: it takes over its /app/ links, and it
    // watches the history.
    ASSERT_TRUE(pane_run_script(shell.portal(), R"(
        var seen = [], events = [];
        navigation.addEventListener('navigate', function (e) {
          seen.push(e.navigationType + ' ' + new URL(e.destination.url).pathname + new URL(e.destination.url).hash +
                    (e.destination.sameDocument ? ' same' : ''));
          if (e.canIntercept && e.destination.url.indexOf('/app/') >= 0) {
            e.intercept({ handler: function () { document.title = 'routed'; } });
          }
        });
        addEventListener('popstate', function () { events.push('popstate ' + location.pathname + location.hash); });
        addEventListener('hashchange', function () { events.push('hashchange ' + location.hash); });
        // One step at a time: a script's location change starts on a task of its own.
        var steps = [
          function () { location.href = '/app/orders'; },
          function () { history.pushState({n: 1}, '', '/pushed'); },
          function () { location.hash = 'part'; },
          function () { history.back(); },
        ];
        (function next() {
          if (steps.length) {
            steps.shift()();
            setTimeout(next, 300);
            return;
          }
          report({tag: 'own-navigations', seen: seen.join(','), events: events.join(','), href: location.href,
                  title: document.title, state: JSON.stringify(history.state), marker: String(window.__marker)});
        })();)"));
    ASSERT_TRUE(pump_until([&] { return !shell.server.reports("tag", "own-navigations").empty(); }));
    pump_for(300ms);
    auto report = shell.server.reports("tag", "own-navigations").back().query;
    // Only the intercepted /app/ link lacks "same": it is cross-document at first and becomes
    // same-document only through the page's intercept.
    EXPECT_EQ(report["seen"], "push /app/orders,push /pushed same,push /pushed#part same,traverse /pushed same");
    // The hash step fires popstate then hashchange; going back from /pushed#part to /pushed fires
    // them again, with an empty hash the second time.
    EXPECT_EQ(report["events"], "popstate /pushed#part,hashchange #part,popstate /pushed,hashchange ");
    EXPECT_EQ(report["href"], own + "/pushed");
    EXPECT_EQ(report["title"], "routed");
    // Going back lands on the pushState entry, so its state {"n":1} is current again.
    EXPECT_EQ(report["state"], R"({"n":1})");
    EXPECT_EQ(report["marker"], "kept");
    // None of the page's own steps reached the handler, the intercepted link included.
    EXPECT_EQ(shell.offered, std::vector<std::string>{}) << "nothing of it left the document";
    shell.reload_portal_page();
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
            // Every about: target is refused; all others go ahead.
            return url_scheme(target) != "about";
        };
        // A fresh pane for each case, so its history holds only what this case loads.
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
        // A load by the driver itself, which no page announces: the about: document commits and is
        // refused only then.
        ASSERT_TRUE(pane_load_url(pane, "about:blank"));
        WebKitWebView* view = shell.web_view(label);
        ASSERT_NE(view, nullptr);
        // The rows show the rule: the view falls back to the page before when it was an own page,
        // and to the pane's start page otherwise, never to a blank view.
        EXPECT_TRUE(pump_until([&] {
            const char* uri = webkit_web_view_get_uri(view);
            return std::ranges::find(*offered, "about:blank") != offered->end() && uri &&
                   c.shown == uri && !webkit_web_view_is_loading(view);
        }, 15s)) << "shows " << (webkit_web_view_get_uri(view) ?: "nothing");
        pump_for(300ms);
        EXPECT_STREQ(webkit_web_view_get_uri(view), c.shown.c_str());
        // The pane is hidden afterwards; an error from hiding it does not fail the test.
        ignore_error(pane_hide(pane));
    }
}

TEST(navigation, no_view_sends_a_links_ping) {
    STARTED_SHELL(shell);
    const std::string own = shell.server.origin("127.0.0.1");
    const std::string foreign = shell.server.origin("127.0.0.4");
    const std::string page = own + "/page.html?pinged";
    shell.reload_portal_page();
    // A beacon and a pinged link both aim at the foreign host; the click then moves the portal
    // view to an own page.
    ASSERT_TRUE(pane_run_script(shell.portal(),
                                "navigator.sendBeacon(" + js(foreign + "/beacon?road=ping") + ", 'b');"
                                " var a = document.body.appendChild(document.createElement('a'));"
                                " a.href = " + js(page) + "; a.ping = " + js(foreign + "/ping?road=ping") + ";"
                                " a.click();"));
    ASSERT_TRUE(pump_until([&] { return !shell.server.reports("href", page).empty(); }));
    // More time, for a late ping to arrive.
    pump_for(500ms);
    EXPECT_EQ(hits(shell, "127.0.0.4", "/ping", "road", "ping"), 0u) << "the ping was sent";
    // Nothing but the ping: the page's beacon goes out.
    EXPECT_EQ(hits(shell, "127.0.0.4", "/beacon", "road", "ping"), 1u);
    // The portal page is put back for the tests that follow.
    shell.reload_portal_page();
}

}  // namespace
}  // namespace gtk_tests
