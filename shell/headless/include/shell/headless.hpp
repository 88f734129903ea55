// The headless driver: the shell's operations in memory, for tests.
//
// It records what the program did (view rectangles, visibility, focus, the
// scripts handed to each view in order, prints, opened URLs, menus, quits),
// lets a test drive it (page commands from a view, navigations, menu
// choices, resizes, scale changes) and makes any single operation fail on
// request. Its loop runs posted tasks on the thread that created the
// application, like the real one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace shell::detail {
class Driver;
struct AppCore;
}  // namespace shell::detail

namespace shell::headless {

struct Event {
    std::chrono::steady_clock::time_point at;
    std::string op;       // "show", "hide", "focus", "size", "position", "script", "print", …
    std::string target;   // the view or window label
    std::string detail;   // the script text, "1440x852", "0,48", …
};

struct PaneState {
    std::string window;
    std::string url;
    std::string init_script;
    bool init_script_top_frame_only = true;
    LogicalPoint position;
    LogicalSize size;
    bool visible = true;
    std::vector<std::string> scripts;
    int prints = 0;
    // The document the view holds (see pane_document_url): its URL once a
    // load went ahead, nothing when it holds none.
    std::optional<std::string> document;
    std::string last_document;   // the last one it held
    std::string error_page;      // the shell's page shown in its place, if any
    // What it failed to show since it last held a document (see
    // pane_failed_load_url): a failed load's URL, or the shell page's address.
    std::optional<std::string> failed_load;
};

struct WindowState {
    WindowDefinition definition;
    double scale = 1.0;
    PhysicalSize client;
    bool maximized = false;
    bool fullscreen = false;
    bool minimized = false;
    int drags = 0;
};

struct Reply {
    bool ok = false;
    std::string payload;   // JSON text when ok, the error text otherwise
};

class Driver;

// The headless driver of an application created in this process.
Driver& driver(const DesktopApp& app);

// Builds the application and runs the loop's ready step (windows, setup
// hook) without entering the loop. Returns the stop message on failure.
Status start(DesktopApp& app, ApplicationContext context);

// Drops every handler, hook and state the application holds, so that the
// handle copies they keep no longer keep it alive (tests end with this).
void shutdown(DesktopApp& app);

// Posts a task to the loop of the latest application created in this
// process (one that code under test created itself). false when there is
// none or its loop accepts no tasks.
bool with_running_app(std::function<void(Driver&)> task);

// Faults applied to every driver created from now on (for code that creates
// its own application). Keys as for Driver::fail.
void preset_fault(std::string key, std::string text = "injected failure");
void clear_preset_faults();

class Driver {
public:
    virtual ~Driver() = default;

    // Makes the operation `key` fail with `text` until healed. Keys:
    // "build", "create_window", "display_scale", "client_size",
    // "is_maximized", "is_fullscreen", "minimize", "maximize", "unmaximize",
    // "set_fullscreen", "begin_drag", "open_url", "read_clipboard", "install_menu_bar",
    // "create_tray", "post" (the loop accepts no tasks), and per label
    // "add_pane:<label>", "show:<label>", "hide:<label>", "focus:<label>",
    // "size:<label>", "position:<label>", "script:<label>", "print:<label>",
    // "document:<label>", "failed_load:<label>", "load:<label>", "error_page:<label>",
    // "menu_new_item:<id>", "menu_new_separator:", "menu_new_standard_item:",
    // "menu_new_submenu:<text>", "menu_new_menu:".
    virtual void fail(std::string key, std::string text = "injected failure") = 0;
    virtual void heal(const std::string& key) = 0;

    // ---- what happened ----
    virtual std::vector<Event> events() const = 0;
    virtual void clear_events() = 0;
    virtual std::optional<PaneState> pane(std::string_view label) const = 0;
    virtual std::vector<std::string> pane_labels() const = 0;   // in creation order
    virtual std::optional<WindowState> window(std::string_view label) const = 0;
    virtual std::optional<std::string> focused_pane() const = 0;
    virtual std::vector<std::string> opened_urls() const = 0;
    virtual std::optional<MenuNode> menu_bar() const = 0;
    virtual std::optional<MenuNode> tray_menu() const = 0;
    virtual std::optional<int> quit_code() const = 0;

    // ---- driving (main thread) ----
    // Changes the client size and reports the resize.
    virtual void resize(std::string_view window, PhysicalSize size) = 0;
    // Changes the scale and reports it.
    virtual void set_scale(std::string_view window, double scale) = 0;
    virtual void report(std::string_view window, const WindowEvent& event) = 0;
    // Offers a top-level navigation of the view; when it goes ahead the view
    // shows the target. Returns whether it went ahead.
    virtual bool navigate(std::string_view pane, std::string_view target) = 0;
    // Sends a bridge request from the view, as its page would. The page's URL
    // is the view's current one unless given.
    virtual Reply send(std::string_view view, std::string_view name, std::optional<Json> args,
                       std::optional<std::string> page_url = std::nullopt) = 0;
    // Sends a raw bridge message text.
    virtual Reply send_raw(std::string_view view, std::string message) = 0;
    virtual void choose_menu(const std::string& id) = 0;
    // Sets the document the view holds, as a load's outcome would (nothing:
    // its load failed, of an unknown URL).
    virtual void set_document(std::string_view view, std::optional<std::string> url) = 0;
    // A top-level load of `url` in the view failed: it holds no document and
    // shows the engine's page for that load.
    virtual void fail_load(std::string_view view, std::string url) = 0;
    // Ends the view's web process, as a crash would, and reports it.
    virtual void end_web_process(std::string_view view) = 0;
    // What the desktop's clipboard holds: a text, or nothing (no owner, or
    // no text); reads answer it, and log "read_clipboard" with it.
    virtual void set_clipboard(std::optional<std::string> text) = 0;

    // ---- the loop (main thread) ----
    // Runs queued tasks until none is left, waiting up to `wait` for the
    // first. Returns how many ran.
    virtual int pump(std::chrono::milliseconds wait = std::chrono::milliseconds(0)) = 0;
    // Runs at most one queued task, waiting up to `wait` for it. Returns
    // whether one ran.
    virtual bool pump_one(std::chrono::milliseconds wait = std::chrono::milliseconds(0)) = 0;
    // Runs queued tasks as they come for the given time.
    virtual void run_for(std::chrono::milliseconds duration) = 0;
};

}  // namespace shell::headless
