// Hyperlink auditing off in every view: no link's ping is ever sent.
//
// A ping leaves when its link is followed, before the navigation is decided,
// so a link whose navigation is cancelled still tells the target host (with
// its cookies) that it was clicked. The engine has ignored its own switch
// for this (enable-hyperlink-auditing) since 2.50: with it off the ping still
// goes out. So every view carries a content rule that blocks the requests of
// the resource type "ping", which are a link's pings and nothing else: a
// page's beacons and keep-alive fetches are of other types and go out as
// before.
#include "gtk_driver.hpp"

namespace shell::gtk {
namespace {

constexpr const char* rule_identifier = "shell-no-hyperlink-auditing";
constexpr std::string_view block_pings =
    R"([{"trigger":{"url-filter":".*","resource-type":["ping"]},"action":{"type":"block"}}])";
// Compiling takes a few milliseconds; the bound only keeps a broken store
// from holding the start for good.
constexpr guint compile_bound_ms = 5000;

struct Compilation {
    bool done = false;
    WebKitUserContentFilter* filter = nullptr;
    std::string error;
};

gboolean compile_expired(gpointer data) {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
}

void rule_saved(GObject* store, GAsyncResult* result, gpointer data) {
    auto* compilation = static_cast<Compilation*>(data);
    GError* error = nullptr;
    compilation->filter =
        webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
    if (error) {
        compilation->error = error->message;
        g_error_free(error);
    }
    compilation->done = true;
}

}  // namespace

Result<WebKitUserContentFilter*> make_ping_filter(detail::AppCore& core) {
    // Compiled rules live in the profile's cache folder (the identifier was
    // checked by the web context).
    gchar* folder = g_build_filename(g_get_user_cache_dir(), core.context->config.identifier.c_str(),
                                     "content-rules", nullptr);
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder);
    g_free(folder);
    GBytes* source = g_bytes_new_static(block_pings.data(), block_pings.size());
    // Not handed on until it is done: the views' first pages must not load
    // without it. The engine answers on the main context, before the loop
    // runs, so the context is run here until then.
    auto* compilation = new Compilation();
    webkit_user_content_filter_store_save(store, rule_identifier, source, nullptr, rule_saved, compilation);
    bool expired = false;
    const guint bound = g_timeout_add(compile_bound_ms, compile_expired, &expired);
    while (!compilation->done && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(bound);
    g_bytes_unref(source);
    g_object_unref(store);
    if (!compilation->done) {
        // Left to the engine, which still answers into it later.
        return fail("the rule against hyperlink auditing was not compiled in time");
    }
    std::unique_ptr<Compilation> finished(compilation);
    if (!finished->filter) return fail("the rule against hyperlink auditing does not compile: " + finished->error);
    return finished->filter;
}

}  // namespace shell::gtk
