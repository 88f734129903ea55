// The application object: registered state, hooks, the run and quit roads,
// windows, views, menus and the tray, as the program sees them.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "core.hpp"
#include "main_thread.hpp"
#include "start.hpp"

namespace shell {
namespace detail {
namespace {

// Guards system_core, which app_create sets and the two lookups below read from any thread.
std::mutex system_mutex;
// Held weakly, so the lookups give null once the last owner of the core is gone instead of keeping
// it alive.
std::weak_ptr<AppCore> system_core;

Error window_not_found() { return Error{"window not found"}; }
Error pane_not_found() { return Error{"web view not found"}; }

}  // namespace

// Returns the core of the most recently created application, or null if none exists or it has been
// destroyed.
std::shared_ptr<AppCore> core_system_app() noexcept {
    std::lock_guard lock(system_mutex);
    return system_core.lock();
}

// Null when there is no live core.
Driver* core_system_driver() noexcept {
    auto core = core_system_app();
    return core ? core->driver.get() : nullptr;
}

// Keyed by type: a second registration of the same type throws std::logic_error and leaves the
// first value in place.
void register_state(DesktopApp& app, std::type_index type, std::shared_ptr<void> value) {
    auto& core = *app.core();
    std::lock_guard lock(core.state_mutex);
    if (!core.states.emplace(type, std::move(value)).second) {
        throw std::logic_error("state of this type is already registered");
    }
}

// Gives null both when the app has no core and when the type was never registered, so callers
// cannot tell the two apart.
std::shared_ptr<void> find_state(const DesktopApp& app, std::type_index type) {
    auto* core = app.core();
    if (!core) return nullptr;
    std::lock_guard lock(core->state_mutex);
    auto found = core->states.find(type);
    return found == core->states.end() ? nullptr : found->second;
}

}  // namespace detail

using detail::AppCore;
using detail::query;
using detail::query_or;
using detail::request;

// Records the calling thread as the main thread, and on_main_thread checks against it. Every later
// main-thread decision is therefore judged against the thread that created the app.
DesktopApp app_create() {
    auto core = std::make_shared<AppCore>();
    core->driver = detail::make_driver();
    core->main_thread = std::this_thread::get_id();
    core->self = core;
    {
        std::lock_guard lock(detail::system_mutex);
        // A later app_create replaces this, so the system lookups always find the newest core.
        detail::system_core = core;
    }
    return DesktopApp(core);
}

void app_set_command_dispatcher(DesktopApp& app, CommandDispatcher dispatcher) {
    app.core()->dispatcher = std::move(dispatcher);
}

void app_set_setup_hook(DesktopApp& app, SetupHook hook) {
    app.core()->setup_hook = std::move(hook);
}

// Returns only when building the core fails. Otherwise the process ends through std::exit with the
// loop's code once the loop stops.
Error app_run(DesktopApp app, ApplicationContext context) {
    auto& core = *app.core();
    if (auto built = detail::core_build(core, std::move(context)); !built) return built.error();
    // Posted before the loop starts, so readiness runs inside the loop once it is running. A
    // failure there stops the program fatally instead of returning.
    core.driver->post([&core] {
        if (auto ready = detail::core_ready(core); !ready) detail::fatal_stop(ready.error().text);
    });
    const int code = core.driver->run_loop();
    // Handlers are released and all C output streams are flushed before exit, because std::exit
    // does not unwind this stack.
    detail::core_release_handlers(core);
    std::fflush(nullptr);
    std::exit(code);
}

// On the main thread the loop is told to quit directly; from another thread the quit is posted. If
// the post fails, output is flushed and the process exits at once with the code.
void app_quit(const DesktopApp& app, int code) {
    auto& core = *app.core();
    if (core.on_main_thread()) {
        core.driver->quit(code);
        return;
    }
    if (!core.driver->post([&core, code] { core.driver->quit(code); })) {
        std::fflush(nullptr);
        std::exit(code);
    }
}

std::optional<DesktopWindow> app_find_window(const DesktopApp& app, std::string_view label) {
    auto& core = *app.core();
    std::string wanted(label);
    // The label is copied into the task, and existence is asked of the driver through query_or;
    // false gives nullopt.
    bool exists = query_or(core, false, [&core, wanted] { return core.driver->has_window(wanted); });
    if (!exists) return std::nullopt;
    return DesktopWindow{app, std::move(wanted)};
}

std::optional<WebPane> app_find_pane(const DesktopApp& app, std::string_view label) {
    auto& core = *app.core();
    std::string wanted(label);
    bool exists = query_or(core, false, [&core, wanted] { return core.driver->has_pane(wanted); });
    if (!exists) return std::nullopt;
    return WebPane{app, std::move(wanted)};
}

// On the main thread the task runs immediately, before this returns; from elsewhere it is posted,
// and a failed post reports loop_gone.
Status app_post_to_main_thread(const DesktopApp& app, std::function<void()> task) {
    auto& core = *app.core();
    if (core.on_main_thread()) {
        task();
        return {};
    }
    if (!core.driver->post(std::move(task))) return std::unexpected(detail::loop_gone());
    return {};
}

// ---- window ----------------------------------------------------------------

namespace {

// Runs a window change on the main thread, for an existing window only.
template <class F>
Status window_request(const DesktopWindow& window, F&& change) {
    auto& core = *window.app.core();
    // The label is captured by value, and existence is checked again inside the task. A window
    // closed after its handle was made therefore gives "window not found" instead of reaching the
    // driver.
    return request(core, [&core, label = window.label, change = std::forward<F>(change)]() mutable -> Status {
        if (!core.driver->has_window(label)) return std::unexpected(detail::window_not_found());
        return change(*core.driver, label);
    });
}

// The query form of window_request: the same existence check, returning the driver's answer as
// Result<T>.
template <class T, class F>
Result<T> window_query(const DesktopWindow& window, F&& ask) {
    auto& core = *window.app.core();
    return query(core, [&core, label = window.label, ask = std::forward<F>(ask)]() mutable -> Result<T> {
        if (!core.driver->has_window(label)) return std::unexpected(detail::window_not_found());
        return ask(*core.driver, label);
    });
}

}  // namespace

Result<double> win_display_scale(const DesktopWindow& window) {
    return window_query<double>(window, [](detail::Driver& d, const std::string& w) { return d.display_scale(w); });
}

Result<PhysicalSize> win_client_size(const DesktopWindow& window) {
    return window_query<PhysicalSize>(window, [](detail::Driver& d, const std::string& w) { return d.client_size(w); });
}

Result<bool> win_query_maximized(const DesktopWindow& window) {
    return window_query<bool>(window, [](detail::Driver& d, const std::string& w) { return d.is_maximized(w); });
}

Result<bool> win_query_fullscreen(const DesktopWindow& window) {
    return window_query<bool>(window, [](detail::Driver& d, const std::string& w) { return d.is_fullscreen(w); });
}

Status win_minimize(const DesktopWindow& window) {
    return window_request(window, [](detail::Driver& d, const std::string& w) { return d.minimize(w); });
}

Status win_maximize(const DesktopWindow& window) {
    return window_request(window, [](detail::Driver& d, const std::string& w) { return d.maximize(w); });
}

Status win_unmaximize(const DesktopWindow& window) {
    return window_request(window, [](detail::Driver& d, const std::string& w) { return d.unmaximize(w); });
}

Status win_set_fullscreen(const DesktopWindow& window, bool fullscreen) {
    return window_request(window, [fullscreen](detail::Driver& d, const std::string& w) {
        return d.set_fullscreen(w, fullscreen);
    });
}

Status win_begin_drag(const DesktopWindow& window) {
    return window_request(window, [](detail::Driver& d, const std::string& w) { return d.begin_drag(w); });
}

Status win_close(const DesktopWindow& window) {
    return window_request(window, [](detail::Driver& d, const std::string& w) { return d.close_window(w); });
}

// Handlers pile up per label without an existence check, so one can be kept for a label that no
// window has. Any failure of the request is ignored.
void win_subscribe_events(const DesktopWindow& window, WindowEventHandler handler) {
    auto& core = *window.app.core();
    ignore_error(request(core, [&core, label = window.label, handler = std::move(handler)]() mutable -> Status {
        core.window_handlers[label].push_back(std::move(handler));
        return {};
    }));
}

// Fails if the window is missing, or if the pane label is already used, whether in the shell's own
// records or in the driver.
Result<WebPane> win_add_pane(const DesktopWindow& window, PaneSpec spec, LogicalPoint position,
                             LogicalSize size) {
    auto& core = *window.app.core();
    auto app = window.app;
    return query(core, [&core, app, label = window.label, spec = std::move(spec), position,
                        size]() mutable -> Result<WebPane> {
        if (!core.driver->has_window(label)) return std::unexpected(detail::window_not_found());
        if (core.panes.contains(spec.label) || core.driver->has_pane(spec.label)) {
            return fail("a web view labelled " + spec.label + " already exists");
        }
        // The driver learns only whether a navigation handler exists; the handler itself stays in
        // the shell's record.
        detail::PaneSetup setup{label, spec.label, spec.url, spec.init_script,
                                spec.init_script_top_frame_only, static_cast<bool>(spec.on_navigation)};
        if (auto added = core.driver->add_pane(setup, position, size); !added) {
            return std::unexpected(added.error());
        }
        // The record is written only after the driver has added the pane, so a failed add leaves
        // no trace. Proportions are renewed last, after position and size are stored.
        auto& record = core.panes[spec.label];
        record.window = label;
        record.first_url = spec.url;
        record.on_navigation = std::move(spec.on_navigation);
        record.on_process_ended = std::move(spec.on_process_ended);
        record.auto_resize = spec.auto_resize;
        record.position = position;
        record.size = size;
        detail::core_renew_proportions(core, spec.label);
        return WebPane{app, spec.label};
    });
}

// ---- web view --------------------------------------------------------------

namespace {

template <class F>
Status pane_request(const WebPane& pane, F&& change) {
    auto& core = *pane.app.core();
    return request(core, [&core, label = pane.label, change = std::forward<F>(change)]() mutable -> Status {
        if (!core.driver->has_pane(label)) return std::unexpected(detail::pane_not_found());
        return change(core, label);
    });
}

}  // namespace

Status pane_show(const WebPane& pane) {
    return pane_request(pane, [](AppCore& c, const std::string& p) { return c.driver->pane_show(p); });
}

Status pane_hide(const WebPane& pane) {
    return pane_request(pane, [](AppCore& c, const std::string& p) { return c.driver->pane_hide(p); });
}

Status pane_focus(const WebPane& pane) {
    return pane_request(pane, [](AppCore& c, const std::string& p) { return c.driver->pane_focus(p); });
}

Status pane_set_size(const WebPane& pane, LogicalSize size) {
    return pane_request(pane, [size](AppCore& c, const std::string& p) -> Status {
        // The stored size changes only when the driver accepted it. A pane the driver knows but
        // the shell has no record of is resized without renewing proportions.
        if (auto set = c.driver->pane_set_size(p, size); !set) return set;
        if (auto found = c.panes.find(p); found != c.panes.end()) {
            found->second.size = size;
            detail::core_renew_proportions(c, p);
        }
        return {};
    });
}

Status pane_set_position(const WebPane& pane, LogicalPoint position) {
    // Same order as pane_set_size: the driver first, then the record and its proportions.
    return pane_request(pane, [position](AppCore& c, const std::string& p) -> Status {
        if (auto set = c.driver->pane_set_position(p, position); !set) return set;
        if (auto found = c.panes.find(p); found != c.panes.end()) {
            found->second.position = position;
            detail::core_renew_proportions(c, p);
        }
        return {};
    });
}

Status pane_run_script(const WebPane& pane, std::string script) {
    // mutable lets the script be moved into the driver call instead of copied.
    return pane_request(pane, [script = std::move(script)](AppCore& c, const std::string& p) mutable {
        return c.driver->pane_run_script(p, std::move(script));
    });
}

Status pane_print(const WebPane& pane) {
    return pane_request(pane, [](AppCore& c, const std::string& p) { return c.driver->pane_print(p); });
}

Result<std::optional<std::string>> pane_document_url(const WebPane& pane) {
    auto& core = *pane.app.core();
    // The inner optional is passed on from the driver unchanged; the outer error is only for a
    // missing pane.
    return query(core, [&core, label = pane.label]() -> Result<std::optional<std::string>> {
        if (!core.driver->has_pane(label)) return std::unexpected(detail::pane_not_found());
        return core.driver->pane_document_url(label);
    });
}

Result<std::optional<std::string>> pane_failed_load_url(const WebPane& pane) {
    auto& core = *pane.app.core();
    // Same shape as pane_document_url, asking for the URL of a failed load.
    return query(core, [&core, label = pane.label]() -> Result<std::optional<std::string>> {
        if (!core.driver->has_pane(label)) return std::unexpected(detail::pane_not_found());
        return core.driver->pane_failed_load_url(label);
    });
}

Status pane_load_url(const WebPane& pane, std::string url) {
    return pane_request(pane, [url = std::move(url)](AppCore& c, const std::string& p) {
        return c.driver->pane_load_url(p, url);
    });
}

// ---- menus and tray --------------------------------------------------------

namespace {

using detail::MenuNodeData;

template <class F>
Result<MenuNode> build_node(DesktopApp& app, std::string_view operation, std::string label, F&& fill) {
    auto& core = *app.core();
    return query(core, [&core, operation, label = std::move(label),
                        fill = std::forward<F>(fill)]() mutable -> Result<MenuNode> {
        if (auto allowed = core.driver->fault_point(operation, label); !allowed) {
            return std::unexpected(allowed.error());
        }
        auto data = std::make_shared<MenuNodeData>();
        fill(core, *data);
        return MenuNode{std::move(data)};
    });
}

// One counter per core serves every kind, so ids stay unique across kinds. With next_menu_id at 4,
// a tray gets "shell-tray-4" and the counter moves to 5.
std::string platform_id(AppCore& core, std::string_view kind) {
    return "shell-" + std::string(kind) + "-" + std::to_string(core.next_menu_id++);
}

}  // namespace

Result<MenuNode> menu_new_item(DesktopApp& app, std::string id, std::string text,
                               std::optional<std::string> accelerator) {
    // The id is copied because it serves both as the fault_point label and as the node's own id.
    std::string label = id;
    return build_node(app, "menu_new_item", std::move(label),
                      [id = std::move(id), text = std::move(text),
                       accelerator = std::move(accelerator)](AppCore&, MenuNodeData& node) mutable {
                          node.kind = MenuNodeData::Kind::item;
                          node.id = std::move(id);
                          node.text = std::move(text);
                          if (accelerator) {
                              // A shortcut the shell cannot read leaves the entry without one.
                              if (auto parsed = accelerator_parse(*accelerator)) node.accelerator = *parsed;
                          }
                      });
}

Result<MenuNode> menu_new_separator(DesktopApp& app) {
    // Separators, standard items and menus have no caller id, so they get generated ones and an
    // empty label for the fault check.
    return build_node(app, "menu_new_separator", "", [](AppCore& core, MenuNodeData& node) {
        node.kind = MenuNodeData::Kind::separator;
        node.id = platform_id(core, "separator");
    });
}

Result<MenuNode> menu_new_standard_item(DesktopApp& app, StandardItem kind, std::optional<std::string> text) {
    return build_node(app, "menu_new_standard_item", "",
                      [kind, text = std::move(text)](AppCore& core, MenuNodeData& node) mutable {
                          node.kind = MenuNodeData::Kind::standard;
                          node.standard = kind;
                          node.id = platform_id(core, "standard");
                          // Without text, the entry gets an empty string.
                          node.text = text.value_or("");
                      });
}

Result<MenuNode> menu_new_submenu(DesktopApp& app, std::string text, std::vector<MenuNode> entries) {
    // For a submenu, the visible text is what fault_point sees as the label.
    std::string label = text;
    return build_node(app, "menu_new_submenu", std::move(label),
                      [text = std::move(text), entries = std::move(entries)](AppCore& core,
                                                                             MenuNodeData& node) mutable {
                          node.kind = MenuNodeData::Kind::submenu;
                          node.id = platform_id(core, "submenu");
                          node.text = std::move(text);
                          node.children = std::move(entries);
                      });
}

Result<MenuNode> menu_new_menu(DesktopApp& app, std::vector<MenuNode> entries) {
    return build_node(app, "menu_new_menu", "",
                      [entries = std::move(entries)](AppCore& core, MenuNodeData& node) mutable {
                          node.kind = MenuNodeData::Kind::menu;
                          node.id = platform_id(core, "menu");
                          node.children = std::move(entries);
                      });
}

Result<std::optional<MenuNode>> app_install_menu_bar(DesktopApp& app, MenuNode menu) {
    auto& core = *app.core();
    return query(core, [&core, menu = std::move(menu)]() mutable -> Result<std::optional<MenuNode>> {
        // The bar is swapped in the core only after the driver has installed it. The value
        // returned is the bar it replaced, or empty if there was none.
        if (auto installed = core.driver->install_menu_bar(menu); !installed) {
            return std::unexpected(installed.error());
        }
        auto previous = std::exchange(core.menu_bar, std::move(menu));
        return previous;
    });
}

void app_subscribe_menu_events(DesktopApp& app, MenuHandler handler) {
    auto& core = *app.core();
    // Handlers pile up in the same list that tray_create also appends to; a failed request is
    // ignored.
    ignore_error(request(core, [&core, handler = std::move(handler)]() mutable -> Status {
        core.menu_handlers.push_back(std::move(handler));
        return {};
    }));
}

Result<TrayIcon> tray_create(DesktopApp& app, MenuNode menu, bool menu_on_left_click, MenuHandler handler) {
    auto& core = *app.core();
    auto handle = app;
    return query(core, [&core, handle, menu = std::move(menu), menu_on_left_click,
                        handler = std::move(handler)]() mutable -> Result<TrayIcon> {
        // The id is taken before creation, so a failed create still uses up a counter value. The
        // handler is kept only once the tray exists.
        std::string id = platform_id(core, "tray");
        if (auto created = core.driver->create_tray(id, menu, menu_on_left_click); !created) {
            return std::unexpected(created.error());
        }
        core.menu_handlers.push_back(std::move(handler));
        return TrayIcon{handle, std::move(id)};
    });
}

}  // namespace shell
