// The seam between the shell's core and a widget toolkit.
//
// The core owns every decision that does not touch a widget (registered state,
// threading, bridge routing and the access check, menus as data, auto-resize
// proportions, assets); a driver translates the rest to widgets. Every method
// except `post` is called on the main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.hpp"

namespace shell::detail {

struct AppCore;

// What the core hands to a driver for a view it adds.
struct PaneSetup {
    std::string window;          // the window label
    std::string label;
    std::string url;             // first URL to load
    std::string init_script;     // program's initialization script ("" for none)
    bool init_script_top_frame_only = true;
    bool has_navigation_handler = false;
};

class Driver {
public:
    virtual ~Driver() = default;

    // Builds the application from the context (scheme, profile, …). The core
    // is fully set up and holds the context when this is called.
    virtual Status build(AppCore& core) = 0;
    // Creates a declared window with its own web view of the same label.
    virtual Status create_window(const WindowDefinition& definition) = 0;
    // Runs the loop until `quit`; returns the quit code.
    virtual int run_loop() = 0;
    // Ends the loop with `code` (main thread).
    virtual void quit(int code) = 0;
    // Any thread: queues a task for the main thread and wakes the loop.
    // false when the loop accepts no more tasks.
    virtual bool post(std::function<void()> task) = 0;

    virtual bool has_window(std::string_view window) = 0;
    virtual bool has_pane(std::string_view pane) = 0;

    virtual Result<double> display_scale(std::string_view window) = 0;
    virtual Result<PhysicalSize> client_size(std::string_view window) = 0;
    virtual Result<bool> is_maximized(std::string_view window) = 0;
    virtual Result<bool> is_fullscreen(std::string_view window) = 0;
    virtual Status minimize(std::string_view window) = 0;
    virtual Status maximize(std::string_view window) = 0;
    virtual Status unmaximize(std::string_view window) = 0;
    virtual Status set_fullscreen(std::string_view window, bool fullscreen) = 0;
    virtual Status begin_drag(std::string_view window) = 0;
    virtual Status close_window(std::string_view window) = 0;

    virtual Status add_pane(const PaneSetup& setup, LogicalPoint position, LogicalSize size) = 0;
    virtual Status pane_show(std::string_view pane) = 0;
    virtual Status pane_hide(std::string_view pane) = 0;
    virtual Status pane_focus(std::string_view pane) = 0;
    virtual Status pane_set_size(std::string_view pane, LogicalSize size) = 0;
    virtual Status pane_set_position(std::string_view pane, LogicalPoint position) = 0;
    virtual Status pane_run_script(std::string_view pane, std::string script) = 0;
    virtual Status pane_print(std::string_view pane) = 0;
    // Views here include a window's own view.
    virtual Result<std::optional<std::string>> pane_document_url(std::string_view pane) = 0;
    virtual Result<std::optional<std::string>> pane_failed_load_url(std::string_view pane) = 0;
    virtual Status pane_load_url(std::string_view pane, std::string_view url) = 0;
    // Shows a page of the shell's in place of the view's document; the view
    // then holds no document of its own. `address` is the URL it stands for.
    virtual Status pane_show_error_page(std::string_view pane, std::string_view html,
                                        std::string_view address) = 0;

    // Menus arrive as finished trees (see menu.hpp in the core).
    virtual Status install_menu_bar(const MenuNode& menu) = 0;
    virtual Status create_tray(const std::string& id, const MenuNode& menu,
                               bool menu_on_left_click) = 0;

    virtual Status open_url(std::string_view url) = 0;
    // The clipboard's text, as os_read_clipboard_text describes it; bounded
    // by clipboard_wait_ms, and nothing else of the loop runs meanwhile.
    virtual Result<std::string> read_clipboard_text() = 0;

    // A point where a test driver may make an operation that the core carries
    // out alone (building a menu entry, say) fail. Real drivers never fail it.
    virtual Status fault_point(std::string_view operation, std::string_view label) {
        (void)operation;
        (void)label;
        return {};
    }
};

// Each driver library defines this; the program links exactly one driver.
std::unique_ptr<Driver> make_driver();

}  // namespace shell::detail
