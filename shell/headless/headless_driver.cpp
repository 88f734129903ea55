// The headless driver.
#include <algorithm>
#include <cstdio>

#include "core.hpp"
#include "shell/headless.hpp"
#include "start.hpp"

namespace shell::headless {
namespace {

// Guards preset_faults, which each HeadlessDriver copies once, in its constructor.
std::mutex preset_mutex;
// Faults armed before any driver exists, keyed like the driver's own faults_, so a driver can fail
// from its first call (such as "build" or "create_window"). Drivers already built never see later
// changes here.
std::map<std::string, std::string> preset_faults;

// Joins two numbers with %g and a separator: (800, 600, 'x') gives "800x600" and (10.5, 20, ',')
// gives "10.5,20". snprintf cuts the text off if it would not fit the 64-byte buffer.
std::string rect_text(double a, double b, char sep) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g%c%g", a, sep, b);
    return buffer;
}

// Serves the core as its platform driver and the test as a headless::Driver. Windows and panes
// live in plain maps, each change is logged as an Event, and any operation fails with the stored
// message when its key is in faults_.
class HeadlessDriver final : public detail::Driver, public headless::Driver {
public:
    // Takes a snapshot of the preset faults. Later fail and heal calls change only this driver's
    // own copy.
    HeadlessDriver() {
        std::lock_guard lock(preset_mutex);
        faults_ = preset_faults;
    }

    // ---- detail::Driver -------------------------------------------------------

    Status build(detail::AppCore& core) override {
        // core_ is kept even when a "build" fault makes this call fail. The resize, navigate, send
        // and other test hooks dereference it, so build must have been called first.
        core_ = &core;
        return check("build");
    }

    // Each window also gets a pane of the same label, which starts at the core's start URL and is
    // sized from the definition. order_ records panes in creation order for pane_labels.
    Status create_window(const WindowDefinition& definition) override {
        if (auto ok = check("create_window"); !ok) return ok;
        WindowState state;
        state.definition = definition;
        state.client = {static_cast<std::uint32_t>(definition.width), static_cast<std::uint32_t>(definition.height)};
        windows_[definition.label] = state;
        PaneState own;
        own.window = definition.label;
        own.url = detail::core_start_url(definition);
        own.size = {definition.width, definition.height};
        own.document = own.last_document = own.url;
        panes_[definition.label] = own;
        order_.push_back(definition.label);
        log("create_window", definition.label, "");
        return {};
    }

    // Blocks until a task arrives or quit is called. A quit code is checked before the queue, so
    // tasks still queued when quit arrives are discarded. Each task runs outside the lock, so it
    // may post or quit itself.
    int run_loop() override {
        while (true) {
            std::function<void()> task;
            {
                std::unique_lock lock(queue_mutex_);
                queue_ready_.wait(lock, [this] { return quit_code_.has_value() || !queue_.empty(); });
                if (quit_code_) break;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
        }
        // After the loop ends, post refuses new tasks and the queue is emptied.
        std::lock_guard lock(queue_mutex_);
        accepting_ = false;
        queue_.clear();
        return *quit_code_;
    }

    // Only the first code is kept; later calls are logged but leave quit_code_ as it was.
    // notify_all wakes run_loop and any pump waiters.
    void quit(int code) override {
        log("quit", "", std::to_string(code));
        std::lock_guard lock(queue_mutex_);
        if (!quit_code_) quit_code_ = code;
        queue_ready_.notify_all();
    }

    // Refuses once run_loop has returned, or while a "post" fault is armed. faults_ is read
    // directly here because check would lock queue_mutex_ again while this function already holds
    // it.
    bool post(std::function<void()> task) override {
        std::lock_guard lock(queue_mutex_);
        if (!accepting_ || faults_.contains("post")) return false;
        queue_.push_back(std::move(task));
        queue_ready_.notify_all();
        return true;
    }

    // Plain lookups that are never subject to faults and never logged.
    bool has_window(std::string_view window) override { return windows_.contains(std::string(window)); }
    bool has_pane(std::string_view pane) override { return panes_.contains(std::string(pane)); }

    // The window is looked up before the fault check, so a missing window reports "window not
    // found" even with a fault armed. The fault key is the bare operation name and applies to
    // every window.
    Result<double> display_scale(std::string_view window) override {
        auto* state = find_window(window);
        if (!state) return shell::fail("window not found");
        if (auto ok = check("display_scale"); !ok) return std::unexpected(ok.error());
        return state->scale;
    }

    Result<PhysicalSize> client_size(std::string_view window) override {
        auto* state = find_window(window);
        if (!state) return shell::fail("window not found");
        if (auto ok = check("client_size"); !ok) return std::unexpected(ok.error());
        return state->client;
    }

    Result<bool> is_maximized(std::string_view window) override {
        auto* state = find_window(window);
        if (!state) return shell::fail("window not found");
        if (auto ok = check("is_maximized"); !ok) return std::unexpected(ok.error());
        return state->maximized;
    }

    Result<bool> is_fullscreen(std::string_view window) override {
        auto* state = find_window(window);
        if (!state) return shell::fail("window not found");
        if (auto ok = check("is_fullscreen"); !ok) return std::unexpected(ok.error());
        return state->fullscreen;
    }

    Status minimize(std::string_view window) override {
        return window_change(window, "minimize", [](WindowState& s) { s.minimized = true; });
    }
    Status maximize(std::string_view window) override {
        return window_change(window, "maximize", [](WindowState& s) { s.maximized = true; });
    }
    Status unmaximize(std::string_view window) override {
        return window_change(window, "unmaximize", [](WindowState& s) { s.maximized = false; });
    }
    Status set_fullscreen(std::string_view window, bool fullscreen) override {
        return window_change(window, "set_fullscreen", [fullscreen](WindowState& s) { s.fullscreen = fullscreen; },
                             fullscreen ? "true" : "false");
    }
    Status begin_drag(std::string_view window) override {
        return window_change(window, "begin_drag", [](WindowState& s) { ++s.drags; });
    }
    // Removes the window's panes, then the order_ entries of panes that no longer exist, then the
    // window itself. Closing the last window quits with code 0.
    Status close_window(std::string_view window) override {
        if (!find_window(window)) return shell::fail("window not found");
        if (auto ok = check("close_window"); !ok) return ok;
        std::string label(window);
        log("close_window", label, "");
        std::erase_if(panes_, [&](const auto& entry) { return entry.second.window == label; });
        std::erase_if(order_, [&](const std::string& pane) { return !panes_.contains(pane); });
        windows_.erase(label);
        if (windows_.empty()) quit(0);
        return {};
    }

    // The fault key includes the pane label, so one pane can be made to fail alone. The log detail
    // has the form size@position; for example, 300 by 200 at (10, 20) is logged as
    // "300x200@10,20".
    Status add_pane(const detail::PaneSetup& setup, LogicalPoint position, LogicalSize size) override {
        if (!find_window(setup.window)) return shell::fail("window not found");
        if (auto ok = check("add_pane:" + setup.label); !ok) return ok;
        PaneState state;
        state.window = setup.window;
        state.url = setup.url;
        state.init_script = setup.init_script;
        state.init_script_top_frame_only = setup.init_script_top_frame_only;
        state.position = position;
        state.size = size;
        state.document = state.last_document = setup.url;
        panes_[setup.label] = state;
        order_.push_back(setup.label);
        log("add_pane", setup.label, rect_text(size.width, size.height, 'x') + "@" + rect_text(position.x, position.y, ','));
        return {};
    }

    Status pane_show(std::string_view pane) override {
        return pane_change(pane, "show", [](PaneState& s) { s.visible = true; });
    }
    Status pane_hide(std::string_view pane) override {
        return pane_change(pane, "hide", [](PaneState& s) { s.visible = false; });
    }
    Status pane_focus(std::string_view pane) override {
        // The change does nothing; focused_ moves only if the existence and fault checks passed.
        auto done = pane_change(pane, "focus", [](PaneState&) {});
        if (done) focused_ = std::string(pane);
        return done;
    }
    Status pane_set_size(std::string_view pane, LogicalSize size) override {
        return pane_change(pane, "size", [size](PaneState& s) { s.size = size; },
                           rect_text(size.width, size.height, 'x'));
    }
    Status pane_set_position(std::string_view pane, LogicalPoint position) override {
        return pane_change(pane, "position", [position](PaneState& s) { s.position = position; },
                           rect_text(position.x, position.y, ','));
    }
    Status pane_run_script(std::string_view pane, std::string script) override {
        // script is copied for the log detail before the lambda moves it. Both are arguments of
        // one call, whose evaluation order is unspecified, so using script directly as the detail
        // could read a moved-from string.
        std::string copy = script;
        return pane_change(pane, "script", [script = std::move(script)](PaneState& s) mutable {
            s.scripts.push_back(std::move(script));
        }, copy);
    }
    Status pane_print(std::string_view pane) override {
        return pane_change(pane, "print", [](PaneState& s) { ++s.prints; });
    }
    // The result holds no URL while an error page is shown, a load has failed, or the web process
    // has ended.
    Result<std::optional<std::string>> pane_document_url(std::string_view pane) override {
        auto found = panes_.find(std::string(pane));
        if (found == panes_.end()) return shell::fail("web view not found");
        if (auto ok = check("document:" + std::string(pane)); !ok) return std::unexpected(ok.error());
        return found->second.document;
    }
    Result<std::optional<std::string>> pane_failed_load_url(std::string_view pane) override {
        auto found = panes_.find(std::string(pane));
        if (found == panes_.end()) return shell::fail("web view not found");
        if (auto ok = check("failed_load:" + std::string(pane)); !ok) return std::unexpected(ok.error());
        // A failed load is reported only while no document is present; a loaded document hides it.
        if (found->second.document) return std::optional<std::string>();
        return found->second.failed_load;
    }
    // Loading clears any error page and failed load. last_document follows each new document, and
    // end_web_process hands that value to the core.
    Status pane_load_url(std::string_view pane, std::string_view url) override {
        return pane_change(pane, "load", [url = std::string(url)](PaneState& s) {
            s.url = url;
            s.document = s.last_document = url;
            s.error_page.clear();
            s.failed_load.reset();
        }, std::string(url));
    }
    // Leaves url unchanged; only document, error_page and failed_load record the failure.
    Status pane_show_error_page(std::string_view pane, std::string_view html, std::string_view address) override {
        return pane_change(pane, "error_page", [html = std::string(html), address = std::string(address)](PaneState& s) {
            s.document.reset();
            s.error_page = html;
            s.failed_load = address;
        }, std::string(address));
    }

    Status install_menu_bar(const MenuNode& menu) override {
        if (auto ok = check("install_menu_bar"); !ok) return ok;
        menu_bar_ = menu;
        log("install_menu_bar", "", "");
        return {};
    }

    // Only the latest tray menu is kept; the id appears only in the log.
    Status create_tray(const std::string& id, const MenuNode& menu, bool menu_on_left_click) override {
        if (auto ok = check("create_tray"); !ok) return ok;
        tray_menu_ = menu;
        log("create_tray", id, menu_on_left_click ? "left-click" : "");
        return {};
    }

    // opened_ has its own mutex, so a test can read opened_urls while tasks open URLs.
    Status open_url(std::string_view url) override {
        if (auto ok = check("open_url"); !ok) return ok;
        std::lock_guard lock(opened_mutex_);
        opened_.emplace_back(url);
        log("open_url", "", std::string(url));
        return {};
    }

    // Nothing owning the clipboard and an empty clipboard both read as "".
    Result<std::string> read_clipboard_text() override {
        if (auto ok = check("read_clipboard"); !ok) return std::unexpected(ok.error());
        std::lock_guard lock(clipboard_mutex_);
        log("read_clipboard", "", clipboard_.value_or(""));
        return clipboard_.value_or("");
    }

    // Lets the core consult a fault of the form "operation:label" for steps the driver performs no
    // work for.
    Status fault_point(std::string_view operation, std::string_view label) override {
        return check(std::string(operation) + ":" + std::string(label));
    }

    // ---- headless::Driver -----------------------------------------------------

    void fail(std::string key, std::string text) override {
        // dropped is declared outside the locked block, so the discarded tasks are destroyed only
        // after queue_mutex_ is released.
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(queue_mutex_);
            // A loop that accepts no more tasks drops the queued ones too,
            // which releases whoever waits for their answers.
            if (key == "post") dropped.swap(queue_);
            // faults_ shares queue_mutex_ with the queue because post reads it under that lock.
            faults_[std::move(key)] = std::move(text);
        }
    }
    // Healing "post" lets post accept tasks again, but the tasks dropped by fail are not restored.
    void heal(const std::string& key) override {
        std::lock_guard lock(queue_mutex_);
        faults_.erase(key);
    }

    // Returns a copy, so the caller can keep it while new events are logged.
    std::vector<Event> events() const override {
        std::lock_guard lock(log_mutex_);
        return events_;
    }
    void clear_events() override {
        std::lock_guard lock(log_mutex_);
        events_.clear();
    }
    // Returns copies of the stored state, not references into the maps.
    std::optional<PaneState> pane(std::string_view label) const override {
        auto found = panes_.find(std::string(label));
        if (found == panes_.end()) return std::nullopt;
        return found->second;
    }
    std::vector<std::string> pane_labels() const override { return order_; }
    std::optional<WindowState> window(std::string_view label) const override {
        auto found = windows_.find(std::string(label));
        if (found == windows_.end()) return std::nullopt;
        return found->second;
    }
    std::optional<std::string> focused_pane() const override { return focused_; }
    std::vector<std::string> opened_urls() const override {
        std::lock_guard lock(opened_mutex_);
        return opened_;
    }
    std::optional<MenuNode> menu_bar() const override { return menu_bar_; }
    std::optional<MenuNode> tray_menu() const override { return tray_menu_; }
    std::optional<int> quit_code() const override {
        std::lock_guard lock(queue_mutex_);
        return quit_code_;
    }

    // Updates the stored client size first, then reports Resized to the core. This path is neither
    // fault-checked nor logged.
    void resize(std::string_view window, PhysicalSize size) override {
        auto* state = find_window(window);
        if (!state) return;
        state->client = size;
        detail::core_window_event(*core_, window, event::Resized{size});
    }
    void set_scale(std::string_view window, double scale) override {
        auto* state = find_window(window);
        if (!state) return;
        state->scale = scale;
        // The event carries the window's current client size together with the new scale.
        detail::core_window_event(*core_, window, event::ScaleFactorChanged{scale, state->client});
    }
    void report(std::string_view window, const WindowEvent& event) override {
        detail::core_window_event(*core_, window, event);
    }
    // The core decides whether the navigation goes ahead. The log detail is the target followed by
    // " allowed" or " cancelled".
    bool navigate(std::string_view pane, std::string_view target) override {
        if (!panes_.contains(std::string(pane))) return false;
        const bool allowed = detail::core_navigation(*core_, pane, target);
        log("navigate", std::string(pane), std::string(target) + (allowed ? " allowed" : " cancelled"));
        if (allowed) {
            // The pane is looked up again after the core call, so a pane that no longer exists is
            // skipped. error_page is left as it was.
            if (auto found = panes_.find(std::string(pane)); found != panes_.end()) {
                found->second.url = target;
                found->second.document = found->second.last_document = target;
                found->second.failed_load.reset();
            }
        }
        return allowed;
    }
    // Wraps the call in a JSON object with "name" and, only when given, "args", then delivers its
    // text as a keyed message.
    Reply send(std::string_view view, std::string_view name, std::optional<Json> args,
               std::optional<std::string> page_url) override {
        Json message = Json::object();
        message["name"] = std::string(name);
        if (args) message["args"] = *args;
        return deliver(view, message.dump(), std::move(page_url));
    }
    // Delivers the message text unchanged; the page URL defaults to the pane's url.
    Reply send_raw(std::string_view view, std::string message) override {
        return deliver(view, std::move(message), std::nullopt);
    }
    void choose_menu(const std::string& id) override { detail::core_menu_event(*core_, id); }
    // An empty url clears only document; last_document and failed_load keep their values.
    void set_document(std::string_view view, std::optional<std::string> url) override {
        auto found = panes_.find(std::string(view));
        if (found == panes_.end()) return;
        if (url) {
            found->second.last_document = *url;
            found->second.failed_load.reset();
        }
        found->second.document = std::move(url);
    }
    void fail_load(std::string_view view, std::string url) override {
        auto found = panes_.find(std::string(view));
        if (found == panes_.end()) return;
        found->second.document.reset();
        found->second.failed_load = std::move(url);
    }
    // Clears both the document and the failed load, then tells the core which document was last
    // shown, so it can react to the ended process.
    void end_web_process(std::string_view view) override {
        auto found = panes_.find(std::string(view));
        if (found == panes_.end()) return;
        found->second.document.reset();
        found->second.failed_load.reset();
        const std::string last = found->second.last_document;
        log("process_ended", std::string(view), "");
        detail::core_web_process_ended(*core_, view, last);
    }
    // An empty value means nothing owns the clipboard, as read_clipboard_text reports it.
    void set_clipboard(std::optional<std::string> text) override {
        std::lock_guard lock(clipboard_mutex_);
        clipboard_ = std::move(text);
    }

    // Waits up to wait only for the first task. Once one has run, it drains whatever is queued
    // without waiting, including tasks posted by those tasks, and returns how many ran. It returns
    // 0 if nothing arrived by the deadline.
    int pump(std::chrono::milliseconds wait) override {
        int ran = 0;
        auto deadline = std::chrono::steady_clock::now() + wait;
        while (true) {
            std::function<void()> task;
            {
                std::unique_lock lock(queue_mutex_);
                if (queue_.empty() && ran == 0) {
                    queue_ready_.wait_until(lock, deadline, [this] { return !queue_.empty(); });
                }
                if (queue_.empty()) break;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
            ++ran;
        }
        return ran;
    }

    // Runs at most one task and returns false if none arrived within wait.
    bool pump_one(std::chrono::milliseconds wait) override {
        std::function<void()> task;
        {
            std::unique_lock lock(queue_mutex_);
            if (!queue_ready_.wait_for(lock, wait, [this] { return !queue_.empty(); })) return false;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
        return true;
    }

    // Unlike pump, it keeps waiting while the queue is empty and runs tasks as they come. It
    // returns once a wait reaches the deadline with the queue still empty.
    void run_for(std::chrono::milliseconds duration) override {
        auto deadline = std::chrono::steady_clock::now() + duration;
        while (true) {
            std::function<void()> task;
            {
                std::unique_lock lock(queue_mutex_);
                if (!queue_ready_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) break;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
        }
    }

private:
    // Takes queue_mutex_ because faults_ is shared with post and fail. Callers must not already
    // hold that lock.
    Status check(const std::string& key) {
        std::lock_guard lock(queue_mutex_);
        if (auto found = faults_.find(key); found != faults_.end()) return shell::fail(found->second);
        return {};
    }

    void log(std::string op, std::string target, std::string detail) {
        std::lock_guard lock(log_mutex_);
        events_.push_back({std::chrono::steady_clock::now(), std::move(op), std::move(target), std::move(detail)});
    }

    WindowState* find_window(std::string_view label) {
        auto found = windows_.find(std::string(label));
        return found == windows_.end() ? nullptr : &found->second;
    }

    // Runs in a fixed order: existence check, fault check, change, log. A failed call leaves the
    // state untouched and writes no event.
    template <class F>
    Status window_change(std::string_view window, const char* op, F&& change, std::string detail = "") {
        auto* state = find_window(window);
        if (!state) return shell::fail("window not found");
        if (auto ok = check(op); !ok) return ok;
        change(*state);
        log(op, std::string(window), std::move(detail));
        return {};
    }

    // The fault key is op and pane joined by a colon, for example "show:main", so a fault can
    // target one pane and one operation.
    template <class F>
    Status pane_change(std::string_view pane, const char* op, F&& change, std::string detail = "") {
        auto found = panes_.find(std::string(pane));
        if (found == panes_.end()) return shell::fail("web view not found");
        if (auto ok = check(std::string(op) + ":" + std::string(pane)); !ok) return ok;
        change(found->second);
        log(op, std::string(pane), std::move(detail));
        return {};
    }

    // Returns only an answer that the core gives before core_bridge_request returns; only the
    // first callback counts. A call with no answer yields {false, "(no answer)"}.
    Reply deliver(std::string_view view, std::string message, std::optional<std::string> page_url) {
        Reply reply;
        bool answered = false;
        auto found = panes_.find(std::string(view));
        detail::BridgeRequest request;
        request.view = std::string(view);
        // For a view that is not a known pane, the view name also serves as the window name and
        // the page URL is empty unless one is given.
        request.window = found == panes_.end() ? std::string(view) : found->second.window;
        request.page_url = page_url.value_or(found == panes_.end() ? std::string() : found->second.url);
        request.message = std::move(message);
        request.envelope = detail::BridgeEnvelope::keyed;
        detail::core_bridge_request(*core_, std::move(request), [&](bool ok, std::string payload) {
            if (answered) return;
            answered = true;
            reply = {ok, std::move(payload)};
        });
        if (!answered) reply = {false, "(no answer)"};
        return reply;
    }

    detail::AppCore* core_ = nullptr;
    // Guards queue_, accepting_, quit_code_ and faults_.
    mutable std::mutex queue_mutex_;
    std::condition_variable queue_ready_;
    std::deque<std::function<void()>> queue_;
    // Set to false only when run_loop ends.
    bool accepting_ = true;
    std::optional<int> quit_code_;
    std::map<std::string, std::string> faults_;

    mutable std::mutex log_mutex_;
    std::vector<Event> events_;
    mutable std::mutex opened_mutex_;
    std::vector<std::string> opened_;
    std::mutex clipboard_mutex_;
    // Has its own mutex, so tests can set and read the clipboard from any thread.
    std::optional<std::string> clipboard_;   // none: nothing owns the clipboard

    std::map<std::string, WindowState> windows_;
    std::map<std::string, PaneState> panes_;
    // Pane labels in creation order. close_window prunes it, and create_window and add_pane append
    // to it.
    std::vector<std::string> order_;
    std::optional<std::string> focused_;
    std::optional<MenuNode> menu_bar_;
    std::optional<MenuNode> tray_menu_;
};

}  // namespace

// dynamic_cast to a reference throws std::bad_cast if the app's driver is not a HeadlessDriver.
Driver& driver(const DesktopApp& app) {
    return dynamic_cast<HeadlessDriver&>(*app.core()->driver);
}

// core_ready runs only if core_build succeeded; otherwise the build failure is returned.
Status start(DesktopApp& app, ApplicationContext context) {
    auto& core = *app.core();
    if (auto built = detail::core_build(core, std::move(context)); !built) return built;
    return detail::core_ready(core);
}

// Releases the core's handlers first, then clears its states while holding state_mutex.
void shutdown(DesktopApp& app) {
    auto& core = *app.core();
    detail::core_release_handlers(core);
    std::lock_guard lock(core.state_mutex);
    core.states.clear();
}

// Returns false when there is no system app, its driver is not headless, or post refuses. A true
// result only means the task was queued; it runs later on the loop with the driver.
bool with_running_app(std::function<void(Driver&)> task) {
    auto core = detail::core_system_app();
    if (!core) return false;
    auto* headless = dynamic_cast<HeadlessDriver*>(core->driver.get());
    if (!headless) return false;
    return core->driver->post([headless, task = std::move(task)] { task(*headless); });
}

// Affects only drivers created afterwards.
void preset_fault(std::string key, std::string text) {
    std::lock_guard lock(preset_mutex);
    preset_faults[std::move(key)] = std::move(text);
}

void clear_preset_faults() {
    std::lock_guard lock(preset_mutex);
    preset_faults.clear();
}

}  // namespace shell::headless

namespace shell::detail {
// Each driver starts with the preset faults as they are at this moment.
std::unique_ptr<Driver> make_driver() { return std::make_unique<headless::HeadlessDriver>(); }
}  // namespace shell::detail
