// The page bridge's transport: one reply-capable script message handler named
// "shell" per view. The page posts one string (JSON text {"name", "args"}); the
// sender's window, view and document URL are decided here, natively, never
// taken from the message.
//
// The engine does not say which frame posted a message, and child frames can
// reach the handler too. The shell's page script, in the top frame only, puts
// the view's key before each message; a message without it comes from a frame
// that is not the view's top document, and is refused whatever its origin.
// The key and the size are judged before the message is copied or parsed
// (see page_message.cpp): any frame can post, and as much as it likes.
// Refusals of keyed messages go back as JSON text, which the page script
// decodes: the engine's error message is a C string and would end at a NUL.
#include <atomic>

#include "gtk_driver.hpp"
#include "page_message.hpp"
#include "shell/json.hpp"

namespace shell::gtk {
namespace {

constexpr const char* handler_name = "shell";
constexpr const char* not_text = "the shell's page messages are JSON text";
constexpr const char* dropped = "the shell dropped this request without an answer";
constexpr const char* not_json = "the shell's answer is not JSON";

struct Delivery {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    bool ok;
    std::string payload;
    bool json_errors;
};

gboolean deliver(gpointer data) {
    auto* delivery = static_cast<Delivery*>(data);
    if (delivery->ok) {
        JSCValue* value = jsc_value_new_from_json(delivery->context, delivery->payload.c_str());
        if (value) {
            webkit_script_message_reply_return_value(delivery->reply, value);
            g_object_unref(value);
        } else {
            jsc_context_clear_exception(delivery->context);
            webkit_script_message_reply_return_error_message(delivery->reply, not_json);
        }
    } else {
        const std::string text =
            delivery->json_errors ? json_quote_string(delivery->payload) : delivery->payload;
        webkit_script_message_reply_return_error_message(delivery->reply, text.c_str());
    }
    webkit_script_message_reply_unref(delivery->reply);
    g_object_unref(delivery->context);
    delete delivery;
    return G_SOURCE_REMOVE;
}

// The page's promise, settled exactly once: by the first answer, or with a
// rejection when every copy of the responder is gone unanswered. Answers may
// come from any thread; the engine's objects are touched on the main thread.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, bool json_errors)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))),
          json_errors_(json_errors) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() { settle(false, dropped); }

    void settle(bool ok, std::string payload) {
        if (settled_.exchange(true)) return;
        auto* delivery = new Delivery{reply_, context_, ok, std::move(payload), json_errors_};
        if (g_main_context_is_owner(g_main_context_default())) {
            deliver(delivery);
        } else {
            g_idle_add(deliver, delivery);
        }
    }

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    bool json_errors_;
    std::atomic<bool> settled_{false};
};

gboolean content_script_message(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer user_data) {
    auto* view = static_cast<ViewRecord*>(user_data);
    if (!jsc_value_is_string(value)) {
        PendingReply(reply, jsc_value_get_context(value), false).settle(false, not_text);
        return TRUE;
    }
    PageMessage message = read_page_message(value, view->page_key, detail::bridge_message_limit);
    using Kind = PageMessage::Kind;
    const detail::BridgeEnvelope envelope = message.kind == Kind::keyed      ? detail::BridgeEnvelope::keyed
                                            : message.kind == Kind::too_long ? detail::BridgeEnvelope::too_large
                                                                             : detail::BridgeEnvelope::unkeyed;
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value),
                                                  envelope != detail::BridgeEnvelope::unkeyed);
    detail::BridgeRequest request{view->window, view->label, view->document_uri, std::move(message.text),
                                  envelope};
    detail::core_bridge_request(view->driver->core(), std::move(request),
                                [pending](bool ok, std::string payload) {
                                    pending->settle(ok, std::move(payload));
                                });
    return TRUE;
}

// The sending document is the committed one. While a load is provisional the
// engine's URI already names the target, which has sent nothing yet.
void web_view_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer user_data) {
    auto* view = static_cast<ViewRecord*>(user_data);
    if (event == WEBKIT_LOAD_COMMITTED) {
        const char* uri = webkit_web_view_get_uri(web_view);
        view->document_uri = uri ? uri : "";
    }
}

// Same-document changes (fragment, history.pushState) keep the origin but
// change the URL; they come with no load in progress.
void web_view_notify_uri(WebKitWebView* web_view, GParamSpec*, gpointer user_data) {
    auto* view = static_cast<ViewRecord*>(user_data);
    if (webkit_web_view_is_loading(web_view) || view->document_uri.empty()) return;
    const char* uri = webkit_web_view_get_uri(web_view);
    view->document_uri = uri ? uri : "";
}

}  // namespace

void connect_bridge(ViewRecord& view) {
    webkit_user_content_manager_register_script_message_handler_with_reply(view.content,
                                                                           handler_name, nullptr);
    g_signal_connect(view.content, "script-message-with-reply-received::shell",
                     G_CALLBACK(content_script_message), &view);
    g_signal_connect(view.view, "load-changed", G_CALLBACK(web_view_load_changed), &view);
    g_signal_connect(view.view, "notify::uri", G_CALLBACK(web_view_notify_uri), &view);
}

}  // namespace shell::gtk
