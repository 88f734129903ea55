// A page's message arrives as a JavaScript value of the UI process's own
// script context, which no page can reach. jsc_value_to_string would copy
// the whole of it as UTF-8 before anything could look at it, however large;
// a small function evaluated in that context looks first.
#include "page_message.hpp"

namespace shell::gtk {
namespace {

// 0: no string, or not keyed; 1: keyed and too long; else the rest (a
// substring: the engine shares the message's characters, it copies none).
constexpr const char* judge_source =
    "(function (message, prefix, limit) {"
    " if (typeof message !== 'string' || !message.startsWith(prefix)) return 0;"
    " if (message.length - prefix.length > limit) return 1;"
    " return message.substring(prefix.length); })";
constexpr const char* judge_key = "shell-page-message-judge";

// The judge of this context, made once per context.
JSCValue* judge_of(JSCContext* context) {
    if (auto* judge = static_cast<JSCValue*>(g_object_get_data(G_OBJECT(context), judge_key))) return judge;
    JSCValue* judge = jsc_context_evaluate(context, judge_source, -1);
    if (!judge || !jsc_value_is_function(judge)) {
        if (judge) g_object_unref(judge);
        jsc_context_clear_exception(context);
        return nullptr;
    }
    g_object_set_data_full(G_OBJECT(context), judge_key, judge, g_object_unref);
    return judge;
}

}  // namespace

PageMessage read_page_message(JSCValue* value, std::string_view key, std::size_t limit) {
    PageMessage read;
    if (key.empty() || !jsc_value_is_string(value)) return read;
    JSCContext* context = jsc_value_get_context(value);
    JSCValue* judge = judge_of(context);
    if (!judge) return read;
    const std::string prefix = std::string(key) + "\n";
    JSCValue* arguments[] = {value, jsc_value_new_string(context, prefix.c_str()),
                             jsc_value_new_number(context, static_cast<double>(limit))};
    JSCValue* verdict = jsc_value_function_callv(judge, 3, arguments);
    g_object_unref(arguments[1]);
    g_object_unref(arguments[2]);
    if (jsc_context_get_exception(context)) jsc_context_clear_exception(context);
    if (!verdict) return read;
    if (jsc_value_is_string(verdict)) {
        gchar* text = jsc_value_to_string(verdict);
        read.kind = PageMessage::Kind::keyed;
        read.text = text ? text : "";
        g_free(text);
    } else if (jsc_value_is_number(verdict) && jsc_value_to_int32(verdict) == 1) {
        read.kind = PageMessage::Kind::too_long;
    }
    g_object_unref(verdict);
    return read;
}

}  // namespace shell::gtk
