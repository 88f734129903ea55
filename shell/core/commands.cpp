// Page commands: the request record, argument extraction, answers, and the
// routing of every bridge request through the access check.
#include <string>

#include "access.hpp"
#include "core.hpp"
#include "shell/builtin.hpp"

namespace shell {
namespace detail {

// Held behind a unique_ptr, so a PageCommand can be moved while its responder and its answered
// flag stay in one place.
struct CommandState {
    DesktopApp app;
    std::string name;
    Json args;
    std::function<void(bool, std::string)> respond;
    // Set by settle before the responder runs. From then on, every later settle is ignored.
    bool answered = false;
};

}  // namespace detail

PageCommand::PageCommand(DesktopApp app, std::string name, Json args,
                         std::function<void(bool ok, std::string payload)> respond)
    : state_(std::make_unique<detail::CommandState>(
          detail::CommandState{std::move(app), std::move(name), std::move(args), std::move(respond)})) {}

// A moved-from command has a null state_, so only the current holder of the state can fail it
// here.
PageCommand::~PageCommand() {
    // A request is answered exactly once; one left unanswered is failed here
    // rather than leaving the page's promise pending for ever.
    if (state_ && !state_->answered) settle(false, "command " + state_->name + " was not answered");
}

// The defaulted moves hand state_ over. The source's destructor then answers nothing.
PageCommand::PageCommand(PageCommand&&) noexcept = default;
PageCommand& PageCommand::operator=(PageCommand&&) noexcept = default;

const std::string& PageCommand::name() const noexcept { return state_->name; }
const Json& PageCommand::args() const noexcept { return state_->args; }
bool PageCommand::answered() const noexcept { return state_->answered; }
const DesktopApp& PageCommand::app() const noexcept { return state_->app; }

// The flag is set before respond is called, so a responder that settles again cannot answer twice.
// With an empty responder the command still counts as answered.
void PageCommand::settle(bool ok, std::string payload) {
    if (state_->answered) return;
    state_->answered = true;
    if (state_->respond) state_->respond(ok, std::move(payload));
}

DesktopApp cmd_app_handle(const PageCommand& command) { return command.app(); }

namespace {

// The member under `key`, or the extraction error naming key, command and cause.
Result<const Json*> member(const PageCommand& command, std::string_view key) {
    const Json& args = command.args();
    // Arguments that are not an object fail with a message naming the key and the command. This
    // happens, for example, when Json() stands in for absent args.
    if (!args.is_object()) {
        return fail("invalid args `" + std::string(key) + "` for command `" + command.name() +
                    "`: the arguments are not a JSON object");
    }
    auto found = args.find(key);
    if (found == args.end()) {
        return fail("invalid args `" + std::string(key) + "` for command `" + command.name() +
                    "`: command " + command.name() + " missing required key " + std::string(key));
    }
    // The pointer refers into the command's own arguments and is valid only while the command
    // lives.
    return &*found;
}

}  // namespace

Result<std::string> cmd_string_arg(const PageCommand& command, std::string_view key) {
    auto value = member(command, key);
    if (!value) return std::unexpected(value.error());
    // Only a JSON string is accepted; numbers and other types are not converted.
    if (!(*value)->is_string()) {
        return fail("invalid args `" + std::string(key) + "` for command `" + command.name() +
                    "`: invalid type: " + std::string((*value)->type_name()) + ", expected a string");
    }
    return (*value)->get<std::string>();
}

Result<Json> cmd_json_arg(const PageCommand& command, std::string_view key) {
    auto value = member(command, key);
    if (!value) return std::unexpected(value.error());
    // The member is copied out whatever its JSON type.
    return **value;
}

void cmd_resolve(PageCommand& command, const Json& value) {
    // The payload is the value serialized as JSON text, for the page to parse.
    command.settle(true, json_value_text(value));
}

void cmd_reject(PageCommand& command, const Error& error) {
    // Only the error's text reaches the page.
    command.settle(false, error.text);
}

namespace detail {
namespace {

// The answers to messages the shell does not read.
constexpr std::string_view unkeyed_refusal =
    "Request not allowed by ACL: it did not come through the shell's page API in the view's top document";
constexpr std::string_view too_large_refusal = "Request refused: the message is larger than the shell takes (1 MiB)";

// Carries out one of the shell's own operations for the sending view.
void run_operation(AppCore& core, const BridgeRequest& request, const std::string& name,
                   const BridgeResponder& respond) {
    // The window and the pane are addressed by the labels the driver reported for the sender, not
    // by anything in the message.
    DesktopApp app = core.handle();
    const DesktopWindow window{app, request.window};
    Status done;
    if (name == "shell:window/start_dragging") {
        done = win_begin_drag(window);
    } else if (name == "shell:window/internal_toggle_maximize") {
        auto maximized = win_query_maximized(window);
        // The current state is queried first and a failed query is passed on. Maximized leads to
        // unmaximize; anything else leads to maximize.
        done = !maximized ? Status(std::unexpected(maximized.error()))
                          : (*maximized ? win_unmaximize(window) : win_maximize(window));
    } else if (name == "shell:window/minimize") {
        done = win_minimize(window);
    } else if (name == "shell:window/maximize") {
        done = win_maximize(window);
    } else if (name == "shell:window/close") {
        done = win_close(window);
    } else if (name == "shell:webview/print") {
        done = pane_print(WebPane{app, request.view});
    } else {
        // An operation name the access check routed here without a case below is answered with a
        // failure.
        respond(false, "operation " + name + " is not supported by this shell");
        return;
    }
    if (!done) {
        respond(false, done.error().text);
        return;
    }
    // Success carries the JSON text "null".
    respond(true, "null");
}

}  // namespace

void core_bridge_request(AppCore& core, BridgeRequest request, BridgeResponder respond) {
    // The unkeyed check comes first, so such a message is refused before its size or content is
    // looked at.
    if (request.envelope == BridgeEnvelope::unkeyed) {
        respond(false, std::string(unkeyed_refusal));
        return;
    }
    // The length is checked here as well, so an oversized message is refused even if the driver
    // marked it keyed.
    if (request.envelope == BridgeEnvelope::too_large || request.message.size() > bridge_message_limit) {
        respond(false, std::string(too_large_refusal));
        return;
    }
    auto message = json_parse(request.message);
    // The message must be an object with a string "name". When "args" is absent, Json() is used
    // instead.
    if (!message || !message->is_object() || !message->contains("name") || !(*message)["name"].is_string()) {
        respond(false, "invalid bridge message");
        return;
    }
    const std::string name = (*message)["name"].get<std::string>();
    Json args = message->contains("args") ? (*message)["args"] : Json();

    // Whether the page is local is judged from the URL the engine reported, not from the message.
    const bool local = core_is_local_url(request.page_url);
    // With no context, the check still runs, against an empty authority.
    static const AccessAuthority no_authority{};
    AccessDecision decision;
    {
        // The lock covers only the access check; operations and the dispatcher run after it is
        // released.
        std::lock_guard lock(core.authority_mutex);
        const AccessAuthority& authority = core.context ? core.context->authority : no_authority;
        decision = check_access(authority, AccessRequest{local, request.page_url, name, request.window, request.view});
    }

    switch (decision.kind) {
    case AccessDecision::Kind::refused:
        respond(false, access_refusal_text(name));
        return;
    case AccessDecision::Kind::to_operation:
        run_operation(core, request, name, respond);
        return;
    case AccessDecision::Kind::to_dispatcher:
        break;
    }
    // If the command is still held here unanswered when this function returns, its destructor
    // fails it with "was not answered".
    PageCommand command(core.handle(), name, std::move(args), respond);
    const bool handled = core.dispatcher && core.dispatcher(command);
    // An empty dispatcher counts as unhandled. An unhandled command that nothing answered is
    // failed as not found.
    if (!handled && !command.answered()) command.settle(false, "command " + shown_name(name) + " not found");
}

}  // namespace detail
}  // namespace shell
