// The GTK 3 + WebKitGTK driver: the shell's windows, web views, menus and
// tray icon as real widgets.
//
// Everything here runs on the main thread (the thread that runs gtk_main),
// except GtkDriver::post. Widgets own nothing of ours: each record lives in
// the driver's maps and is removed when its widget is destroyed, after its
// signal handlers have been disconnected.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core.hpp"
#include "driver.hpp"
#include "wayland_selection.hpp"

namespace shell::gtk {

class GtkDriver;
class Downloads;

// The object data of a WebKitWebView that points at its record; cleared when
// the record goes, so that a callback queued for the view can tell.
inline constexpr const char* view_record_key = "shell-view";

struct ViewRecord {
    GtkDriver* driver = nullptr;
    std::string label;
    std::string window;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    bool navigation_handler = false;
    bool pane = false;   // false: the window's own view
    // A view without a handler that starts on the local origin stays on it.
    bool local_only = false;
    // Marks the messages of the view's top frame; its child frames lack it.
    std::string page_key;
    // The first URL the view loaded, where it goes when it has no page of its
    // own to go back to.
    std::string start_url;

    // Navigations that the top frame announced it is about to start (a link
    // followed, a form submitted, a navigate event of its document), not yet
    // seen by the engine's decision.
    struct Announcement {
        bool form = false;      // a form's target: compared without its query
        std::string url;
        gint64 at = 0;          // monotonic time of the announcement
    };
    std::deque<Announcement> announced;

    // Navigation bookkeeping of the view's current main-frame load.
    bool provisional = false;   // started, neither committed nor failed yet
    std::string offered;     // target already put to the handler in this load
    bool cancelled = false;  // ... and the handler said no
    std::string approved;    // target the driver loads itself after a yes,
    bool approved_started = false;   // ... valid for the next load started
    // The document the view shows: set at commit, followed by same-document
    // changes. A provisional target never counts as the sender of a message.
    std::string document_uri;

    // Whether the view holds a document of its own (not the engine's page
    // for a failed load, nor the blank left by an ended web process), and the
    // last one it held; see revival.cpp.
    bool holds_document = false;
    bool error_page_next = false;
    std::string last_document;
    std::string failed_load;   // what the view failed to show since (see pane_failed_load_url)
    guint revival = 0;   // idle that reports an ended web process

    // Whether the engine may draw the view yet; see first_frame.cpp.
    bool frame_gate_closed = false;
    guint frame_gate_timer = 0;
};

// A key that a view's engine holds: it went to the view's page, and comes
// back through the window when the page leaves it alone (see key_passes.cpp).
struct HeldKey {
    std::string view;
    GdkEventType type = GDK_NOTHING;
    guint32 time = 0;
    guint keyval = 0;
    guint16 keycode = 0;
    guint state = 0;
};

struct WindowRecord {
    GtkDriver* driver = nullptr;
    std::string label;
    GtkWindow* window = nullptr;
    GtkWidget* box = nullptr;       // vertical: the menu bar, then the overlay
    GtkWidget* overlay = nullptr;   // the client area
    GtkWidget* fixed = nullptr;     // the panes, over the window's own view
    GtkWidget* menu_bar = nullptr;
    int menu_bar_height = 0;        // logical pixels the bar adds above the client area
    WindowDefinition definition;
    GtkAccelGroup* accelerators = nullptr;
    std::string own_view;

    bool shown = false;
    guint size_report = 0;
    PhysicalSize reported_size;
    int reported_scale = 0;
    std::optional<std::pair<int, int>> reported_position;

    // The state as the window manager last confirmed it, and the state asked
    // for but not yet confirmed (answered in the meantime).
    GdkWindowState confirmed = GdkWindowState(0);
    std::optional<bool> wanted_maximized;
    std::optional<bool> wanted_fullscreen;
    guint wanted_expiry = 0;

    // A move asked for during a press of one of the window's views. The
    // window manager gets it once the pointer leaves the drag threshold with
    // the button held; the press's release is the shell's, as the move's end
    // would be, so the page sees no click of it. One press, one move.
    enum class Drag { idle, armed, handed_over } drag = Drag::idle;
    guint drag_watch = 0;
    int drag_released_ticks = 0;
    int drag_origin_x = 0;   // root coordinates of the press
    int drag_origin_y = 0;
    // Where the primary button last went down on one of the window's views,
    // until it comes up again: a move asked for late in the press still
    // starts from there.
    std::optional<std::pair<int, int>> press_at;

    // The keys its views' engines hold, oldest first.
    std::deque<HeldKey> held_keys;
};

// Ends the window's pending timers and idles.
void stop_window_sources(WindowRecord& window);

class GtkDriver final : public detail::Driver {
public:
    GtkDriver();
    ~GtkDriver() override;

    Status build(detail::AppCore& core) override;
    Status create_window(const WindowDefinition& definition) override;
    int run_loop() override;
    void quit(int code) override;
    bool post(std::function<void()> task) override;

    bool has_window(std::string_view window) override;
    bool has_pane(std::string_view pane) override;

    Result<double> display_scale(std::string_view window) override;
    Result<PhysicalSize> client_size(std::string_view window) override;
    Result<bool> is_maximized(std::string_view window) override;
    Result<bool> is_fullscreen(std::string_view window) override;
    Status minimize(std::string_view window) override;
    Status maximize(std::string_view window) override;
    Status unmaximize(std::string_view window) override;
    Status set_fullscreen(std::string_view window, bool fullscreen) override;
    Status begin_drag(std::string_view window) override;
    Status close_window(std::string_view window) override;

    Status add_pane(const detail::PaneSetup& setup, LogicalPoint position,
                    LogicalSize size) override;
    Status pane_show(std::string_view pane) override;
    Status pane_hide(std::string_view pane) override;
    Status pane_focus(std::string_view pane) override;
    Status pane_set_size(std::string_view pane, LogicalSize size) override;
    Status pane_set_position(std::string_view pane, LogicalPoint position) override;
    Status pane_run_script(std::string_view pane, std::string script) override;
    Status pane_print(std::string_view pane) override;
    Result<std::optional<std::string>> pane_document_url(std::string_view pane) override;
    Result<std::optional<std::string>> pane_failed_load_url(std::string_view pane) override;
    Status pane_load_url(std::string_view pane, std::string_view url) override;
    Status pane_show_error_page(std::string_view pane, std::string_view html,
                                std::string_view address) override;

    Status install_menu_bar(const MenuNode& menu) override;
    Status create_tray(const std::string& id, const MenuNode& menu,
                       bool menu_on_left_click) override;

    Status open_url(std::string_view url) override;
    Result<std::string> read_clipboard_text() override;

    // ---- shared by the driver's files (main thread) ------------------------
    detail::AppCore& core() { return *core_; }
    WindowRecord* find_window(std::string_view label);
    ViewRecord* find_view(std::string_view label);

    // Views: the window's own view and every pane are made here.
    Result<ViewRecord*> make_view(WindowRecord& window, std::string label, bool pane,
                                  const std::string& url, const std::string& init_script,
                                  bool init_top_frame_only, bool navigation_handler);
    void forget_view(ViewRecord& view);
    void forget_window(WindowRecord& window);

    // The installed menu bar as widgets of this window (one tree per window).
    void attach_menu_bar(WindowRecord& window);

    // The window a tray choice of a standard entry acts on.
    WindowRecord* active_window();

    void note_active(const std::string& window);

private:
    void drain_tasks();
    void open_clipboard_reader();
    static gboolean drain_tasks_idle(gpointer self);

    detail::AppCore* core_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    bool accelerated_compositing_ = true;   // chosen in build(), before any view
    WebKitUserContentFilter* ping_filter_ = nullptr;   // in every view; see hyperlink_auditing.cpp
    // The first remote pane: later remote panes share its web process.
    WebKitWebView* remote_process_anchor_ = nullptr;

    std::map<std::string, std::unique_ptr<WindowRecord>, std::less<>> windows_;
    std::map<std::string, std::unique_ptr<ViewRecord>, std::less<>> views_;
    std::map<std::string, GObject*, std::less<>> trays_;
    std::optional<MenuNode> menu_bar_;
    std::string last_active_window_;
    // Another Wayland client's clipboard (none on other backends).
    std::unique_ptr<WaylandSelection> wayland_selection_;
    std::unique_ptr<Downloads> downloads_;   // see downloads.cpp

    int quit_code_ = 0;
    bool quit_requested_ = false;

    std::mutex tasks_mutex_;
    std::deque<std::function<void()>> tasks_;
    bool accepting_tasks_ = true;
    guint drain_source_ = 0;
};

// ---- helpers of the driver's files -------------------------------------------

// Whether the views use accelerated compositing, and why (for the log).
struct CompositingChoice {
    bool accelerated = true;
    std::string reason;
};

// The choice for this process: the run-time setting (SHELL_COMPOSITING: on,
// off or auto), else the build's, else from the display's GL renderer.
CompositingChoice choose_compositing(GdkDisplay* display);

// Whether a GL_RENDERER text names a renderer that draws on the CPU.
bool renders_in_software(std::string_view renderer);

// The shell's profile and local origin on a new web context.
Result<WebKitWebContext*> make_web_context(detail::AppCore& core);

// The content rule that keeps every link's ping from being sent.
Result<WebKitUserContentFilter*> make_ping_filter(detail::AppCore& core);

// Top-level navigation decisions and new-window requests of one view.
void connect_navigation(ViewRecord& view);

// The page bridge of one view: its "shell" message handler.
void connect_bridge(ViewRecord& view);

// Whether the view holds a document, and its reload after its web process ended.
void connect_revival(ViewRecord& view);

// Keeps the engine from drawing a view before its page can show anything.
void connect_first_frame(ViewRecord& view);
void stop_first_frame(ViewRecord& view);
void stop_view_sources(ViewRecord& view);

// The release of a press that asked its window for a move.
void connect_window_drag(ViewRecord& view);

// A key that the engine sends back unhandled goes to the view it was typed
// in, even when the keyboard focus has moved on since.
void connect_key_passes(ViewRecord& view);
void connect_window_key_passes(WindowRecord& window);

// Accelerator → GDK key and modifiers; keyval 0 when the key has no GDK name.
std::pair<guint, GdkModifierType> accelerator_key(const Accelerator& accelerator);

// A GdkPixbuf holding a copy of the pixels, or nullptr for a malformed image.
// Size limits of a window from its definition, the menu bar's height added.
void set_geometry(GtkWindow* window, const WindowDefinition& definition, int menu_bar_height);
GdkPixbuf* pixbuf_from_rgba(const RgbaImage& image);

inline Error window_not_found() { return Error{"window not found"}; }
inline Error view_not_found() { return Error{"web view not found"}; }

}  // namespace shell::gtk
