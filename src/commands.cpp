#include "commands.hpp"

#include <functional>
#include <map>

#include "clipboard.hpp"
#include "external.hpp"
#include "printing.hpp"
#include "switching.hpp"
#include "window_commands.hpp"

namespace velmorant {
namespace {

using shell::DesktopApp;
using shell::Json;
using shell::PageCommand;

// Answers with the body's result: null for nothing, a bool, or a string.
void answer(PageCommand& command) { shell::cmd_resolve(command, Json()); }
void answer(PageCommand& command, bool value) { shell::cmd_resolve(command, Json(value)); }
void answer(PageCommand& command, const std::string& value) { shell::cmd_resolve(command, Json(value)); }

// Takes one text argument and runs the body, or rejects the command.
template <class Body>
void with_text(PageCommand& command, std::string_view key, Body&& body) {
    auto value = shell::cmd_string_arg(command, key);
    if (!value) return shell::cmd_reject(command, value.error());
    body(*value);
    answer(command);
}

// The handle first, then a text argument.
template <class Operation>
void app_and_text(PageCommand& command, std::string_view key, Operation operation) {
    const DesktopApp app = shell::cmd_app_handle(command);
    with_text(command, key, [&](const std::string& value) { operation(app, value); });
}

template <class Operation>
void app_only(PageCommand& command, Operation operation) {
    const DesktopApp app = shell::cmd_app_handle(command);
    operation(app);
    answer(command);
}

void run_broadcast_auth(PageCommand& command) {
    const DesktopApp app = shell::cmd_app_handle(command);
    // In the table's order; the first missing or mistyped key rejects.
    auto token = shell::cmd_string_arg(command, "token");
    if (!token) return shell::cmd_reject(command, token.error());
    auto user = shell::cmd_json_arg(command, "user");
    if (!user) return shell::cmd_reject(command, user.error());
    auto csrf = shell::cmd_string_arg(command, "csrf");
    if (!csrf) return shell::cmd_reject(command, csrf.error());
    broadcast_ecosystem_auth(app, *token, *user, *csrf);
    answer(command);
}

using Handler = void (*)(PageCommand&);

const std::map<std::string_view, Handler>& handlers() {
    static const std::map<std::string_view, Handler> table{
        {"switch_portal", [](PageCommand& c) { app_and_text(c, "portal", switch_portal); }},
        {"reload_portal", [](PageCommand& c) { app_and_text(c, "portal", reload_portal); }},
        {"print_portal", [](PageCommand& c) { app_and_text(c, "portal", print_portal); }},
        {"open_external", [](PageCommand& c) { with_text(c, "portal", open_external); }},
        {"open_url", [](PageCommand& c) { app_and_text(c, "url", open_url); }},
        {"open_admin_product_edit", [](PageCommand& c) { app_and_text(c, "targetUrl", open_admin_product_edit); }},
        {"insert_order", [](PageCommand& c) { app_and_text(c, "text", insert_order); }},
        {"broadcast_ecosystem_auth", run_broadcast_auth},
        {"broadcast_ecosystem_logout", [](PageCommand& c) { app_only(c, broadcast_ecosystem_logout); }},
        {"minimize_window", [](PageCommand& c) { app_only(c, minimize_window); }},
        {"maximize_window", [](PageCommand& c) { app_only(c, maximize_window); }},
        {"toggle_fullscreen", [](PageCommand& c) { app_only(c, toggle_fullscreen); }},
        {"is_maximized", [](PageCommand& c) { answer(c, is_maximized(shell::cmd_app_handle(c))); }},
        {"is_fullscreen", [](PageCommand& c) { answer(c, is_fullscreen(shell::cmd_app_handle(c))); }},
        {"start_drag", [](PageCommand& c) { app_only(c, start_drag); }},
        {"close_window", [](PageCommand& c) { app_only(c, close_window); }},
        {"read_clipboard", [](PageCommand& c) { answer(c, read_clipboard()); }},
        {"get_app_version", [](PageCommand& c) { answer(c, get_app_version()); }},
    };
    return table;
}

}  // namespace

bool dispatch_command(PageCommand& command) {
    const auto& table = handlers();
    auto found = table.find(command.name());
    if (found == table.end()) return false;
    found->second(command);
    return true;
}

}  // namespace velmorant
