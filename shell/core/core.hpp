// The shell's driver-independent state of one application, and the entry
// points through which a driver reports what happened in its widgets.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

#include "driver.hpp"
#include "shell/app.hpp"

namespace shell::detail {

// The shell's own local origin, on which the embedded assets are served.
inline constexpr std::string_view local_scheme = "shell";
inline constexpr std::string_view local_host = "localhost";
inline constexpr std::string_view local_origin = "shell://localhost";

struct MenuNodeData {
    enum class Kind { item, separator, standard, submenu, menu };
    Kind kind = Kind::item;
    std::string id;
    std::string text;
    std::optional<Accelerator> accelerator;   // items only; absent when unparsable
    StandardItem standard = StandardItem::undo;
    std::vector<MenuNode> children;           // submenus and menus
};

struct PaneRecord {
    std::string window;
    std::string first_url;
    NavigationHandler on_navigation;
    RevivalHandler on_process_ended;
    bool auto_resize = false;
    LogicalPoint position;
    LogicalSize size;
    // Proportions of the rectangle to the client area (logical), renewed by
    // every size or position the program sets.
    double fx = 0, fy = 0, fw = 0, fh = 0;
};

// The longest bridge message the shell reads, in bytes of its text (and, to
// judge it before any copy, in UTF-16 code units, of which each makes at
// least one byte): far above anything a page of the shell's sends.
inline constexpr std::size_t bridge_message_limit = std::size_t(1) << 20;

// What a driver found of a bridge message before reading it.
enum class BridgeEnvelope {
    keyed,       // it starts with the view's key: the view's top document sent it
    unkeyed,     // any other frame, or a post to the transport itself: refused unread
    too_large,   // keyed, but longer than bridge_message_limit: refused unread
};

// One bridge request as the driver saw it: the sender is decided natively.
struct BridgeRequest {
    std::string window;     // label of the sending view's window
    std::string view;       // label of the sending view
    std::string page_url;   // the sending view's current URL, from the engine
    std::string message;    // the page's message: JSON {"name": …, "args": …}; keyed only
    BridgeEnvelope envelope = BridgeEnvelope::unkeyed;
};

// Settles the page's promise: ok with a JSON payload, or failed with a text.
using BridgeResponder = std::function<void(bool ok, std::string payload)>;

struct AppCore {
    std::unique_ptr<Driver> driver;
    std::thread::id main_thread;
    std::weak_ptr<AppCore> self;

    std::mutex state_mutex;
    std::map<std::type_index, std::shared_ptr<void>> states;

    CommandDispatcher dispatcher;
    SetupHook setup_hook;
    std::optional<ApplicationContext> context;
    // The access authority (context->authority) is read under this lock.
    std::mutex authority_mutex;

    // main-thread only
    std::map<std::string, std::vector<WindowEventHandler>, std::less<>> window_handlers;
    std::map<std::string, PaneRecord, std::less<>> panes;
    std::vector<MenuHandler> menu_handlers;
    std::optional<MenuNode> menu_bar;
    // When each view's web process last ended, the recent ones only.
    std::map<std::string, std::deque<std::chrono::steady_clock::time_point>, std::less<>> process_ends;
    std::atomic<unsigned> next_menu_id{0};

    bool on_main_thread() const noexcept { return std::this_thread::get_id() == main_thread; }
    DesktopApp handle() { return DesktopApp(self.lock()); }
};

// ---- reports from a driver (main thread) -----------------------------------

// Window events: subscribers first, then the auto-resize of the window's views.
void core_window_event(AppCore& core, std::string_view window, const WindowEvent& event);

// A top-level navigation of a view; true lets it go ahead. A target that does
// not parse is cancelled without a call.
bool core_navigation(AppCore& core, std::string_view pane, std::string_view target);

// A page's bridge request; answered exactly once through `respond`. Only a
// keyed message within bridge_message_limit is parsed; the refusals of the
// others name nothing of it.
void core_bridge_request(AppCore& core, BridgeRequest request, BridgeResponder respond);

// A view's web process ended (crashed, was killed, ran out of memory): the
// view is loaded again, unless that has happened too often lately (see
// revival.cpp). `last_document` is the URL of the last document it held.
void core_web_process_ended(AppCore& core, std::string_view view, const std::string& last_document);

// A menu or tray choice: delivered to every subscriber.
void core_menu_event(AppCore& core, const std::string& id);

// The scripts the shell puts into the top frame of every web view before the
// page's own: the page API, when the configuration asks for it, the drag
// regions, and for a view with a navigation handler the announcements of its
// navigations. Each carries the view's page key, which marks the messages of
// the view's top frame (child frames do not know it).
std::vector<std::string> core_page_scripts(const AppCore& core, std::string_view page_key,
                                           bool navigation_handler);

// A new page key: 128 random bits in hex.
std::string core_new_page_key();

// The asset served for a request path on the local origin, with its MIME type
// and, for a document, its content-security policy.
struct ServedAsset {
    std::string bytes;
    std::string mime;
    std::string policy;   // the Content-Security-Policy of a document; empty for others
};
std::optional<ServedAsset> core_serve_asset(const AppCore& core, std::string_view path);

// True when the URL lies on the shell's local origin.
bool core_is_local_url(std::string_view url) noexcept;

// Resolves a window's start URL: a path inside the assets becomes a URL on the
// local origin; an absolute URL stays.
std::string core_start_url(const WindowDefinition& definition);

// The process-wide driver that os_open_url uses (the latest application's).
Driver* core_system_driver() noexcept;

}  // namespace shell::detail
