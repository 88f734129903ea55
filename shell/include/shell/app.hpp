// The application, its windows, web views, menus, tray icon and page commands.
//
// Threading: every window, view, menu and tray operation may be called from
// any thread. The shell carries it out on the main thread (the thread that
// created the application and runs its loop): at once when the caller is
// already there, otherwise by posting it; queries wait for their answer.
// An error of such an operation only says that it was not carried out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include "shell/context.hpp"
#include "shell/error.hpp"
#include "shell/json.hpp"
#include "shell/url.hpp"

namespace shell {

namespace detail {
struct AppCore;
}

// The application handle: small and copyable; every copy names the same
// application.
class DesktopApp {
public:
    DesktopApp() = default;
    explicit DesktopApp(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}
    detail::AppCore* core() const noexcept { return core_.get(); }
    explicit operator bool() const noexcept { return core_ != nullptr; }

private:
    std::shared_ptr<detail::AppCore> core_;
};

// Windows and views are addressed by label; a handle whose object is gone
// turns every operation into an error.
struct DesktopWindow {
    DesktopApp app;
    std::string label;
};

struct WebPane {
    DesktopApp app;
    std::string label;
};

struct LogicalPoint {
    double x = 0;
    double y = 0;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
};

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Called for every top-level navigation the view's document starts, on the
// main thread, with the parsed target. true lets it go ahead. A view with a
// handler does not go to a target that the URL parser cannot read.
using NavigationHandler = std::function<bool(const Url& target)>;

// Called on the main thread when the view's web process has ended, with the
// URL of the last document the view held ("" for none); answers the URL the
// view loads again.
using RevivalHandler = std::function<std::string(const std::string& last_document)>;

struct PaneSpec {
    std::string label;
    std::string url;                     // absolute URL text the view loads first
    std::string init_script;             // run in every new top-level document, first
    bool init_script_top_frame_only = true;
    NavigationHandler on_navigation;     // empty: everything goes ahead
    bool auto_resize = false;            // keep the rectangle in proportion to the client area
    // Where the view goes after its web process ended. Empty: back to the
    // last document it held, or to `url` when it held none.
    RevivalHandler on_process_ended;
};

// ---- window events ---------------------------------------------------------

namespace event {
struct Resized { PhysicalSize size; };
struct Moved { std::int32_t x = 0; std::int32_t y = 0; };
struct CloseRequested {};
struct Destroyed {};
struct Focused { bool focused = false; };
struct ScaleFactorChanged { double scale = 1.0; PhysicalSize size; };
struct DragDrop {};
struct ThemeChanged {};
}  // namespace event

using WindowEvent = std::variant<event::Resized, event::Moved, event::CloseRequested,
                                 event::Destroyed, event::Focused, event::ScaleFactorChanged,
                                 event::DragDrop, event::ThemeChanged>;
using WindowEventHandler = std::function<void(const WindowEvent&)>;

// ---- menus -----------------------------------------------------------------

enum class StandardItem { undo, redo, cut, copy, paste, select_all, fullscreen };

namespace detail {
struct MenuNodeData;
}

// A menu entry, submenu or menu; copies share the node.
struct MenuNode {
    std::shared_ptr<const detail::MenuNodeData> node;
};

using MenuHandler = std::function<void(const std::string& id)>;

// A parsed shortcut ("Ctrl+P", "Alt+F4", "CmdOrCtrl+Shift+1").
struct Accelerator {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool super = false;
    std::string key;   // "P", "F4", "1", "Enter", …: letters upper case
};

// The shell's shortcut syntax: modifiers and one key joined by "+".
Result<Accelerator> accelerator_parse(std::string_view text);

// ---- page commands ---------------------------------------------------------

namespace detail {
struct CommandState;
}

// One command request from a page: the name, the JSON arguments and the
// means to settle the page's promise exactly once.
class PageCommand {
public:
    PageCommand(DesktopApp app, std::string name, Json args,
                std::function<void(bool ok, std::string payload)> respond);
    ~PageCommand();
    PageCommand(PageCommand&&) noexcept;
    PageCommand& operator=(PageCommand&&) noexcept;

    const std::string& name() const noexcept;
    const Json& args() const noexcept;
    bool answered() const noexcept;

    // Internal: settles the promise; only the first call counts.
    void settle(bool ok, std::string payload);
    const DesktopApp& app() const noexcept;

private:
    std::unique_ptr<detail::CommandState> state_;
};

using CommandDispatcher = std::function<bool(PageCommand&)>;
using SetupHook = std::function<Status(DesktopApp&)>;

// ---- application -----------------------------------------------------------

DesktopApp app_create();

// Registers one value per type; a second value of the same type is a
// programming error (std::logic_error).
template <class T>
void app_register_state(DesktopApp& app, std::shared_ptr<T> value);
template <class T>
std::shared_ptr<T> app_find_state(const DesktopApp& app);

void app_set_command_dispatcher(DesktopApp& app, CommandDispatcher dispatcher);
void app_set_setup_hook(DesktopApp& app, SetupHook hook);

// Builds the application from the context and runs the loop on the calling
// thread. Returns only when the application cannot be built. When the loop is
// ready it creates the declared windows and calls the setup hook; a missing
// window or a hook error stops the process with exit code 101. A quit ends
// the process with its code.
Error app_run(DesktopApp app, ApplicationContext context);

// Asks the loop to end with `code`; returns at once. When the request cannot
// be delivered the process is cleaned up and ended with `code` now.
void app_quit(const DesktopApp& app, int code);

std::optional<DesktopWindow> app_find_window(const DesktopApp& app, std::string_view label);
std::optional<WebPane> app_find_pane(const DesktopApp& app, std::string_view label);

// Runs the task on the main thread: at once when already there, otherwise
// queued. An error when the loop accepts no more tasks.
Status app_post_to_main_thread(const DesktopApp& app, std::function<void()> task);

// Returns the previously installed menu bar, if any.
Result<std::optional<MenuNode>> app_install_menu_bar(DesktopApp& app, MenuNode menu);
void app_subscribe_menu_events(DesktopApp& app, MenuHandler handler);

// ---- window ----------------------------------------------------------------

Result<double> win_display_scale(const DesktopWindow& window);
Result<PhysicalSize> win_client_size(const DesktopWindow& window);
Result<WebPane> win_add_pane(const DesktopWindow& window, PaneSpec spec, LogicalPoint position,
                             LogicalSize size);
void win_subscribe_events(const DesktopWindow& window, WindowEventHandler handler);
Result<bool> win_query_maximized(const DesktopWindow& window);
Result<bool> win_query_fullscreen(const DesktopWindow& window);
Status win_minimize(const DesktopWindow& window);
Status win_maximize(const DesktopWindow& window);
Status win_unmaximize(const DesktopWindow& window);
Status win_set_fullscreen(const DesktopWindow& window, bool fullscreen);
Status win_begin_drag(const DesktopWindow& window);
Status win_close(const DesktopWindow& window);

// ---- web view --------------------------------------------------------------

Status pane_show(const WebPane& pane);
Status pane_hide(const WebPane& pane);
Status pane_focus(const WebPane& pane);
Status pane_set_size(const WebPane& pane, LogicalSize size);
Status pane_set_position(const WebPane& pane, LogicalPoint position);
// Hands the script to the view's current top-level document; fire-and-forget,
// evaluated in the order handed over.
Status pane_run_script(const WebPane& pane, std::string script);
// Opens the web engine's print dialog for the view's current document.
Status pane_print(const WebPane& pane);
// The URL of the document the view holds, or nothing when it holds none of
// its own: before its first document, while it shows the engine's page for
// a load that failed, and after its web process ended.
Result<std::optional<std::string>> pane_document_url(const WebPane& pane);
// The URL the view failed to show, while it holds no document of its own:
// that of its latest top-level load that failed (the engine's page for it
// shows), or the address that a page of the shell's stands in for. Nothing
// while it holds a document, or when nothing failed since it last held one.
// A load its navigation handler cancelled is no failure: the view keeps its
// document.
Result<std::optional<std::string>> pane_failed_load_url(const WebPane& pane);
// Starts a top-level load of the URL in the view, as a navigation of its own
// (offered to its navigation handler like any other).
Status pane_load_url(const WebPane& pane, std::string url);

// ---- menus and tray --------------------------------------------------------

Result<MenuNode> menu_new_item(DesktopApp& app, std::string id, std::string text,
                               std::optional<std::string> accelerator);
Result<MenuNode> menu_new_separator(DesktopApp& app);
Result<MenuNode> menu_new_standard_item(DesktopApp& app, StandardItem kind,
                                        std::optional<std::string> text);
Result<MenuNode> menu_new_submenu(DesktopApp& app, std::string text, std::vector<MenuNode> entries);
Result<MenuNode> menu_new_menu(DesktopApp& app, std::vector<MenuNode> entries);

struct TrayIcon {
    DesktopApp app;
    std::string id;
};

Result<TrayIcon> tray_create(DesktopApp& app, MenuNode menu, bool menu_on_left_click,
                             MenuHandler handler);

// ---- page commands ---------------------------------------------------------

DesktopApp cmd_app_handle(const PageCommand& command);
Result<std::string> cmd_string_arg(const PageCommand& command, std::string_view key);
Result<Json> cmd_json_arg(const PageCommand& command, std::string_view key);
void cmd_resolve(PageCommand& command, const Json& value);
void cmd_reject(PageCommand& command, const Error& error);

}  // namespace shell

#include "shell/app_state.hpp"
