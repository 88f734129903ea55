// The gtk driver's contract tests: one real application with window "main",
// started without entering the loop, and the loop pumped by the tests while
// they wait. Pages come from an in-process HTTP server on two loopback hosts
// (127.0.0.1 and 127.0.0.4, so that hosts differ and not just ports) and from
// the shell's local origin.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core.hpp"
#include "shell/app.hpp"

namespace gtk_tests {

// One request the HTTP server saw: its host, path and query pairs.
struct Hit {
    std::string host;
    std::string path;
    std::map<std::string, std::string> query;
};

class PageServer {
public:
    PageServer();
    ~PageServer();
    // "http://127.0.0.1:<port>" or "http://127.0.0.4:<port>".
    std::string origin(const std::string& host) const;
    std::vector<Hit> hits;   // in arrival order
    // Reports are GETs of /report?…: the ones with `key` set to `value`.
    std::vector<Hit> reports(const std::string& key, const std::string& value) const;

private:
    SoupServer* server_ = nullptr;
    std::map<std::string, int> ports_;
};

// Runs the main loop until `done` holds or the deadline passes.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds deadline = std::chrono::seconds(20));
// Runs the main loop for a while (for things that must not happen).
void pump_for(std::chrono::milliseconds time);

// Runs a command line and gives its standard output.
std::string run(const std::string& command);

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
// What xwininfo says about the window.
Geometry x_geometry(unsigned long xid);

class Shell {
public:
    static Shell& get();   // started on first use

    shell::DesktopApp app;
    shell::detail::AppCore& core() { return *app.core(); }
    shell::DesktopWindow window() { return {app, "main"}; }
    shell::WebPane main_view() { return {app, "main"}; }
    shell::WebPane portal() { return {app, "portal"}; }
    shell::WebPane foreign() { return {app, "foreign"}; }

    bool ready = false;   // started, with its pages loaded
    PageServer server;
    std::string local_page_url;
    // The portal pane's navigation handler: the targets it saw, and the
    // decision it gives (everything goes ahead by default).
    std::vector<std::string> offered;
    std::function<bool(const std::string&)> decide;
    // What pages on the local origin reported through the bridge.
    std::vector<shell::Json> bridge_reports;
    int whoami_calls = 0;   // the one command granted to pages of 127.0.0.1
    std::vector<shell::WindowEvent> events;
    std::vector<std::string> menu_choices;

    GtkWindow* toplevel();
    unsigned long xid();
    WebKitWebView* web_view(const std::string& label);
    // Waits until the view has stopped loading.
    bool settle(const std::string& label);
    // Runs `script` in the local page, which reports through the bridge; gives
    // the first report whose "tag" is `tag`.
    std::optional<shell::Json> ask_local(const std::string& tag, const std::string& script);
    // Loads the portal pane's fixture page again and waits until it reported.
    void reload_portal_page();

private:
    Shell();
};

// The window manager the window tests need (openbox under Xvfb).
bool window_manager_running();

}  // namespace gtk_tests

// The shared application, or the test fails at once when it did not start.
#define STARTED_SHELL(name)                                                    \
    ::gtk_tests::Shell& name = ::gtk_tests::Shell::get();                       \
    ASSERT_TRUE(name.ready) << "the test application did not start"
