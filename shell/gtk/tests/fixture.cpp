#include "fixture.hpp"

#include <brotli/encode.h>
#include <gdk/gdkx.h>
// Xlib defines Status, a name the shell uses.
#undef Status

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

#include "shell/builtin.hpp"
#include "start.hpp"

namespace gtk_tests {
namespace {

using namespace std::chrono_literals;

// ---- the pages -------------------------------------------------------------------

// On both hosts. @FOREIGN@ is the other test host's origin.
constexpr const char* portal_page = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>portal</title></head><body>
<h1>portal</h1>
<iframe id="foreign" src="@FOREIGN@/frame.html"></iframe>
<iframe id="blank" src="about:blank"></iframe>
<iframe id="srcdoc" srcdoc="<p>inline</p>"></iframe>
<script>
window.__printCalls = 0;
window.print = function () { window.__printCalls++; };
function report(fields) { return fetch('/report?' + new URLSearchParams(fields)); }
addEventListener('load', function () {
  report({what: 'loaded', page: 'portal', href: location.href, init: String(window.__init),
          initSawApi: String(window.__initSawApi),
          srcdocInit: String(document.getElementById('srcdoc').contentWindow.__init)});
});
</script></body></html>)";

// Reports n=1, then after 100 ms moves itself to frame2, which reports n=2, so a navigation inside
// a cross-origin frame shows up as two hits.
constexpr const char* frame_page = R"(<!doctype html><html><body><p>frame</p><script>
fetch('/report?what=frame&n=1');
setTimeout(function () { location.href = '/frame2.html'; }, 100);
</script></body></html>)";

constexpr const char* frame2_page = R"(<!doctype html><html><body><p>frame 2</p><script>
fetch('/report?what=frame&n=2');
</script></body></html>)";

// inFrame is "true" when the page loaded inside a frame and "false" when it is the top document.
constexpr const char* moved_page = R"(<!doctype html><html><body><p>moved</p><script>
fetch('/report?what=moved&inFrame=' + (window !== top));
</script></body></html>)";

// The foreign pane loads this page; its report with page=page is one of the three that the Shell
// constructor waits for.
constexpr const char* plain_page = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>page</title></head><body><p>page</p><script>
function report(fields) { return fetch('/report?' + new URLSearchParams(fields)); }
report({what: 'loaded', page: 'page', href: location.href});
</script></body></html>)";

// The local page, on the shell's origin.
constexpr std::string_view local_page = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>local</title></head><body>
<input id="source" value="text to copy"> <input id="target" value="">
<script>
window.__order = [];
// The keys the page saw, as "ctrl+a" for a chord.
window.__keys = [];
addEventListener('keydown', function (e) { __keys.push((e.ctrlKey ? 'ctrl+' : '') + e.key.toLowerCase()); });
// The primary-button presses the page saw.
window.__presses = 0;
addEventListener('mousedown', function (e) { if (e.button === 0) __presses++; });
function report(tag, value) { return __SHELL__.invoke('report', {tag: tag, value: value}); }
report('loaded', location.href);
</script></body></html>)";

// The portal page's load report sends both values, and the srcdoc frame's __init as well, so tests
// can see where the init script ran.
constexpr const char* portal_init_script =
    "window.__init = 'ran'; window.__initSawApi = typeof window.__SHELL__;";

// The buffer starts at the worst-case size; the encoder writes the real compressed length back
// into size, and the vector is shrunk to it.
std::vector<std::uint8_t> brotli(std::string_view text) {
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
    std::vector<std::uint8_t> out(size);
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                          text.size(), reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                          out.data());
    out.resize(size);
    return out;
}

// The search resumes after the inserted text, so a replacement that contains from is not replaced
// again: from "x" and to "xx" turn "x" into "xx" and stop.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

struct Served {
    PageServer* server;
};

// SOUP_MEMORY_COPY makes libsoup copy the body, so the string may go away once this returns.
void respond(SoupServerMessage* message, const std::string& body) {
    soup_server_message_set_status(message, 200, nullptr);
    soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY,
                                     body.data(), body.size());
}

// Holds its own reference on a paused message until answer_delayed answers it.
struct Delayed {
    SoupServerMessage* message;
    std::string body;
};

// Runs once from the timeout: answers, unpauses, drops the reference taken when the message was
// paused and frees itself; G_SOURCE_REMOVE keeps it from running again.
gboolean answer_delayed(gpointer data) {
    auto* delayed = static_cast<Delayed*>(data);
    respond(delayed->message, delayed->body);
    soup_server_message_unpause(delayed->message);
    g_object_unref(delayed->message);
    delete delayed;
    return G_SOURCE_REMOVE;
}

}  // namespace

// ---- the HTTP server ---------------------------------------------------------------

namespace {

void server_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query,
                    gpointer user_data) {
    auto& server = *static_cast<PageServer*>(user_data);
    Hit hit;
    const char* host_header =
        soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Host");
    hit.host = host_header ? host_header : "";
    if (auto colon = hit.host.find(':'); colon != std::string::npos) hit.host.resize(colon);
    hit.path = path;
    if (query) {
        GHashTableIter it;
        gpointer key;
        gpointer value;
        g_hash_table_iter_init(&it, query);
        while (g_hash_table_iter_next(&it, &key, &value)) {
            // A query key given without a value is recorded with the empty string.
            hit.query[static_cast<const char*>(key)] = value ? static_cast<const char*>(value) : "";
        }
    }
    server.hits.push_back(hit);

    const std::string other = server.origin(hit.host == "127.0.0.4" ? "127.0.0.1" : "127.0.0.4");
    const std::string route = hit.path;
    if (route == "/portal.html") return respond(message, replace_all(portal_page, "@FOREIGN@", other));
    if (route == "/frame.html") return respond(message, frame_page);
    if (route == "/frame2.html") return respond(message, frame2_page);
    if (route == "/page.html") return respond(message, plain_page);
    if (route == "/moved.html") return respond(message, moved_page);
    if (route == "/redirect") {
        // The target comes from the to query parameter, e.g. /redirect?to=/moved.html.
        soup_server_message_set_redirect(message, 302, hit.query["to"].c_str());
        return;
    }
    if (route == "/slow.html") {
        // Held for a while, so that a navigation to it stays provisional.
        soup_server_message_pause(message);
        // The message is referenced before the timer so it stays alive for the 2 s until
        // answer_delayed answers and releases it.
        g_timeout_add(2000, answer_delayed,
                      new Delayed{SOUP_SERVER_MESSAGE(g_object_ref(message)), plain_page});
        return;
    }
    // 204 with no body: what a page reports is read from the recorded hit's query.
    if (route == "/report") {
        soup_server_message_set_status(message, 204, nullptr);
        return;
    }
    soup_server_message_set_status(message, 404, nullptr);
}

}  // namespace

// Port 0 lets each host get a free port of its own. A host that cannot be listened on fails the
// test but construction goes on; the ports that were actually bound are then read back from the
// server's URIs, keyed by host.
PageServer::PageServer() {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server_, nullptr, server_request, this, nullptr);
    for (const char* host : {"127.0.0.1", "127.0.0.4"}) {
        GSocketAddress* address = g_inet_socket_address_new_from_string(host, 0);
        GError* error = nullptr;
        if (!soup_server_listen(server_, address, SoupServerListenOptions(0), &error)) {
            ADD_FAILURE() << "cannot listen on " << host << ": " << error->message;
            g_clear_error(&error);
        }
        g_object_unref(address);
    }
    GSList* uris = soup_server_get_uris(server_);
    for (GSList* it = uris; it; it = it->next) {
        auto* uri = static_cast<GUri*>(it->data);
        ports_[g_uri_get_host(uri)] = g_uri_get_port(uri);
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

PageServer::~PageServer() { g_object_unref(server_); }

std::string PageServer::origin(const std::string& host) const {
    auto found = ports_.find(host);
    return "http://" + host + ":" + std::to_string(found == ports_.end() ? 0 : found->second);
}

// Only /report hits whose query maps key to value, in the order they arrived; reports("page",
// "portal") finds the portal's load reports.
std::vector<Hit> PageServer::reports(const std::string& key, const std::string& value) const {
    std::vector<Hit> found;
    for (const Hit& hit : hits) {
        auto it = hit.query.find(key);
        if (hit.path == "/report" && it != hit.query.end() && it->second == value) found.push_back(hit);
    }
    return found;
}

// ---- waiting and looking ------------------------------------------------------------

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    // done is checked before the deadline, so a condition that already holds returns true even
    // with a zero deadline. The iteration does not block; when nothing was dispatched the loop
    // sleeps 2 ms. A long dispatch can run past the deadline, since it is checked only between
    // iterations.
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
}

// The condition never holds, so this runs the loop for the whole time.
void pump_for(std::chrono::milliseconds time) {
    pump_until([] { return false; }, time);
}

// Reads the command's standard output to its end; if popen fails the result is empty.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Each field is read from a line such as "Width: 1000", giving 1000; a field that is not found
// gives -1.
Geometry x_geometry(unsigned long xid) {
    const std::string info = run("xwininfo -id " + std::to_string(xid));
    auto number = [&](const char* label) {
        std::smatch match;
        std::regex pattern(std::string(label) + R"(:\s*(-?\d+))");
        return std::regex_search(info, match, pattern) ? std::stoi(match[1]) : -1;
    };
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
            number("Height")};
}

// xprop prints "window id" only when the root window carries the property a running window manager
// sets.
bool window_manager_running() {
    return run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
}

// ---- the application ----------------------------------------------------------------

// The content-security hash of the local page's inline script, which a
// program's asset bundle carries for its pages.
std::string inline_script_hash(std::string_view page) {
    // Hashes the text between the first "<script>" and the first "</script>" exactly as written,
    // whitespace included, and returns it as 'sha256-…' quoted as a content-security source.
    const auto begin = page.find("<script>") + std::string_view("<script>").size();
    const auto end = page.find("</script>");
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(page.data() + begin), gssize(end - begin));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    gchar* base64 = g_base64_encode(digest, length);
    std::string hash = std::string("'sha256-") + base64 + "'";
    g_free(base64);
    return hash;
}

// Built on the first call and never deleted, so its destructor never runs; main ends with _Exit.
Shell& Shell::get() {
    static Shell* shell = new Shell();   // lives until the process ends
    return *shell;
}

Shell::Shell() {
    using namespace shell;
    // Static, so the bundle's data outlives the constructor and is compressed only once.
    static const std::vector<std::uint8_t> index = brotli(local_page);
    // A file of the local origin that the engine cannot show: it downloads it.
    static const std::vector<std::uint8_t> export_bin = brotli("not a page\n");
    static const AssetEntry entries[] = {{"/index.html", index}, {"/export.bin", export_bin}};
    // 32 × 32 pixels of four bytes each, 4096 bytes all set to 0xff.
    static std::vector<std::uint8_t> icon(32 * 32 * 4, 0xff);

    app = app_create();
    ApplicationContext context;
    context.config.identifier = "com.example.gtk-driver-tests";
    WindowDefinition main;
    main.title = "Driver Test Window";
    main.width = 1000;
    main.height = 700;
    main.min_width = 600;
    main.min_height = 400;
    main.center = true;
    main.decorations = false;
    context.config.windows = {main};
    context.config.global_page_api = true;
    context.page_api_scripts = {page_api_script()};
    context.default_window_icon = RgbaImage{icon, 32, 32};
    context.assets.bundle = std::make_unique<AssetBundle>();
    context.assets.bundle->entries = entries;
    // Listed for /index.html so the local page's inline script is allowed to run.
    static const std::string local_hash = inline_script_hash(local_page);
    context.assets.bundle->page_hashes["/index.html"] = {{HashKind::script, local_hash}};
    // One command that pages of 127.0.0.1 may send: the sender check is seen
    // through it.
    CommandGrant remote_grant;
    remote_grant.origin = OriginKind::remote;
    remote_grant.remote_url_pattern = "http://127.0.0.1:*";
    remote_grant.webview_patterns = {"*"};
    context.authority.table.allowed["whoami"] = {remote_grant};

    // Handles report, echo and whoami and returns false for any other command name.
    app_set_command_dispatcher(app, [this](PageCommand& command) {
        if (command.name() == "report") {
            bridge_reports.push_back(command.args());
            cmd_resolve(command, nullptr);
            return true;
        }
        if (command.name() == "echo") {
            cmd_resolve(command, command.args());
            return true;
        }
        if (command.name() == "whoami") {
            ++whoami_calls;
            cmd_resolve(command, "granted");
            return true;
        }
        return false;
    });

    // On either failure the constructor returns with ready still false.
    if (auto built = detail::core_build(core(), std::move(context)); !built) {
        ADD_FAILURE() << "build: " << built.error().text;
        return;
    }
    if (auto ready = detail::core_ready(core()); !ready) {
        ADD_FAILURE() << ready.error().text;
        return;
    }
    local_page_url = std::string(detail::local_origin) + "/index.html";
    // Window events and menu choices are kept in the order they arrive for tests to read.
    win_subscribe_events(window(), [this](const WindowEvent& event) { events.push_back(event); });
    app_subscribe_menu_events(app, [this](const std::string& id) { menu_choices.push_back(id); });

    PaneSpec portal_spec;
    portal_spec.label = "portal";
    portal_spec.url = server.origin("127.0.0.1") + "/portal.html";
    portal_spec.init_script = portal_init_script;
    // Every target offered is recorded; with no decide set, all navigations are allowed.
    portal_spec.on_navigation = [this](const Url& target) {
        offered.push_back(url_text(target));
        return decide ? decide(url_text(target)) : true;
    };
    // Both panes fill the window below a 48-pixel strip: 48 + 652 is the window's height of 700.
    if (auto added = win_add_pane(window(), portal_spec, {0, 48}, {1000, 652}); !added) {
        ADD_FAILURE() << added.error().text;
    }
    PaneSpec foreign_spec;
    foreign_spec.label = "foreign";
    foreign_spec.url = server.origin("127.0.0.4") + "/page.html";
    if (auto added = win_add_pane(window(), foreign_spec, {0, 48}, {1000, 652}); !added) {
        ADD_FAILURE() << added.error().text;
    }
    // Hidden straight away; its page still loads, and the wait below depends on its report.
    ignore_error(pane_hide(foreign()));

    // Waits for three things: the local page's "loaded" through the bridge, and the portal and
    // foreign pages' reports to the server, for at most 60 s.
    const bool loaded = pump_until([this] {
        bool local = false;
        for (const Json& report : bridge_reports) local = local || report["tag"] == "loaded";
        return local && !server.reports("page", "portal").empty() &&
               !server.reports("page", "page").empty();
    }, std::chrono::seconds(60));
    if (!loaded) {
        ADD_FAILURE() << "the test pages did not load";
        return;
    }
    ready = true;
}

// Found by title; if several windows match, the last one listed is returned.
GtkWindow* Shell::toplevel() {
    GList* windows = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* it = windows; it; it = it->next) {
        auto* window = GTK_WINDOW(it->data);
        const char* title = gtk_window_get_title(window);
        if (title && std::string_view(title) == "Driver Test Window") found = window;
    }
    g_list_free(windows);
    return found;
}

// 0 when the window is not found or has no GDK window yet.
unsigned long Shell::xid() {
    GtkWindow* window = toplevel();
    GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
    return gdk ? gdk_x11_window_get_xid(gdk) : 0;
}

namespace {

// Depth first through containers, returning the first web view whose widget name equals name.
WebKitWebView* find_named(GtkWidget* widget, const std::string& name) {
    if (WEBKIT_IS_WEB_VIEW(widget) && name == gtk_widget_get_name(widget)) {
        return WEBKIT_WEB_VIEW(widget);
    }
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    WebKitWebView* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* it = children; it && !found; it = it->next) {
        found = find_named(GTK_WIDGET(it->data), name);
    }
    g_list_free(children);
    return found;
}

}  // namespace

WebKitWebView* Shell::web_view(const std::string& label) {
    GtkWindow* window = toplevel();
    return window ? find_named(GTK_WIDGET(window), label) : nullptr;
}

// The 100 ms first let a load that was just asked for begin before is_loading is checked.
bool Shell::settle(const std::string& label) {
    WebKitWebView* view = web_view(label);
    if (!view) return false;
    pump_for(100ms);
    return pump_until([view] { return !webkit_web_view_is_loading(view); });
}

// Only reports that arrive after the script ran count, and the first with the tag wins; nullopt
// when the script cannot run or no such report comes before pump_until's deadline.
std::optional<shell::Json> Shell::ask_local(const std::string& tag, const std::string& script) {
    const std::size_t before = bridge_reports.size();
    if (!shell::pane_run_script(main_view(), script)) return std::nullopt;
    std::optional<shell::Json> answer;
    pump_until([&] {
        for (std::size_t i = before; i < bridge_reports.size(); ++i) {
            if (bridge_reports[i]["tag"] == tag) {
                answer = bridge_reports[i]["value"];
                return true;
            }
        }
        return false;
    });
    return answer;
}

// decide is cleared so that the navigation is allowed; the wait is for a portal report newer than
// those already counted, then for loading to end.
void Shell::reload_portal_page() {
    const std::size_t before = server.reports("page", "portal").size();
    decide = nullptr;
    const std::string url = server.origin("127.0.0.1") + "/portal.html";
    shell::ignore_error(
        shell::pane_run_script(portal(), "location.href = " + shell::json_quote_string(url)));
    pump_until([&] { return server.reports("page", "portal").size() > before; });
    settle("portal");
}

}  // namespace gtk_tests

// ---- the test program -----------------------------------------------------------------

namespace {

// GLib reads the XDG folders once, so they point into a fresh folder before
// anything asks: the profile lands there, and a fake default browser (a
// desktop entry whose program appends its argument to a file) handles http
// and https.
std::filesystem::path make_home() {
    // mkdtemp fills in the XXXXXX in place and creates the folder.
    char pattern[] = "/tmp/gtk-driver-tests-XXXXXX";
    const std::filesystem::path home = mkdtemp(pattern);
    const auto data = home / "data";
    const auto config = home / "config";
    std::filesystem::create_directories(data / "applications");
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(home / "cache");
    std::filesystem::create_directories(home / "runtime");
    // Owner-only access, as the XDG runtime folder requires.
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    const auto browser = home / "fake-browser";
    // The fake browser appends each URL it is given, one per line, to opened.txt.
    std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (home / "opened.txt").string()
                           << "'\n";
    std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
    std::ofstream(data / "applications" / "fake-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=" << browser.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    std::ofstream(config / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
           "x-scheme-handler/https=fake-browser.desktop\n";
    // The download folder, unless configured, lies in the home folder.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    // As a desktop session has: GSettings' dconf client keeps its state there.
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    // Tells the tests where the fake browser writes the URLs it was asked to open.
    setenv("GTK_DRIVER_TESTS_OPENED", (home / "opened.txt").c_str(), 1);
    return home;
}

}  // namespace

// The exit status that tells the test runner the whole program was skipped.
constexpr int skipped = 77;

// Exits with 77 when no display is there; the home folder is made before any test, so before the
// Shell is first built.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
#ifdef GTK_DRIVER_WAYLAND_TESTS
    if (!std::getenv("WAYLAND_DISPLAY")) {
        std::printf("gtk_driver_wayland_tests: skipped, no WAYLAND_DISPLAY (run it through under_weston.sh)\n");
        return skipped;
    }
#else
    if (!std::getenv("DISPLAY")) {
        std::printf("gtk_driver_tests: skipped, no DISPLAY (run under Xvfb with a window manager)\n");
        return skipped;
    }
#endif
    const auto home = make_home();
    const int status = RUN_ALL_TESTS();
    std::error_code ignored;
    // Errors are ignored so that the test status is still returned.
    std::filesystem::remove_all(home, ignored);
    // The engine's processes end with ours; nothing is torn down on the way.
    std::fflush(nullptr);
    // _Exit runs no destructors or exit handlers and does not flush stdio, so output is flushed
    // first.
    std::_Exit(status);
}
