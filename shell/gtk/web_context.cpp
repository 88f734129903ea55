// The web context: the application's persistent profile and the shell's local
// origin, served from the embedded assets through a URI scheme (never a port).
#include <string>

#include "gtk_driver.hpp"

namespace shell::gtk {
namespace {

// The identifier names one folder under the user's data and cache folders.
bool names_one_folder(std::string_view identifier) {
    return !identifier.empty() && identifier != "." && identifier != ".." &&
           identifier.find('/') == std::string_view::npos &&
           identifier.find('\0') == std::string_view::npos;
}

void finish_not_found(WebKitURISchemeRequest* request, const std::string& what) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s", what.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// shell://localhost/<path> → the asset stored under "/<path>".
void scheme_request(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto& core = *static_cast<const detail::AppCore*>(user_data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);

    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
    const bool local_host = parsed && g_uri_get_host(parsed) &&
                            std::string_view(g_uri_get_host(parsed)) == detail::local_host;
    if (parsed) g_uri_unref(parsed);
    if (!local_host) {
        finish_not_found(request, std::string("no such host on the shell's origin: ") + uri);
        return;
    }

    const char* path = webkit_uri_scheme_request_get_path(request);
    auto asset = detail::core_serve_asset(core, path ? path : "");
    if (!asset) {
        finish_not_found(request, std::string("asset not found: ") + (path ? path : ""));
        return;
    }
    GBytes* bytes = g_bytes_new(asset->bytes.data(), asset->bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, gint64(asset->bytes.size()));
    webkit_uri_scheme_response_set_content_type(response, asset->mime.c_str());
    if (!asset->policy.empty()) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Security-Policy", asset->policy.c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);   // takes them
    }
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

Result<WebKitWebContext*> make_web_context(detail::AppCore& core) {
    if (!core.context) return fail("the application has no context");
    const std::string& identifier = core.context->config.identifier;
    if (!names_one_folder(identifier)) {
        return fail("the identifier cannot name the profile folder: \"" + identifier + "\"");
    }

    // GLib reads $XDG_DATA_HOME and $XDG_CACHE_HOME and falls back to
    // ~/.local/share and ~/.cache, as the XDG Base Directory Specification says.
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr);
    gchar* cookies = g_build_filename(data_dir, "cookies.sqlite", nullptr);
    // Mesa keeps compiled shaders in a cache of its own under the user's cache
    // folder; the web processes inherit this, so it lands in the profile too.
    gchar* shaders = g_build_filename(cache_dir, "mesa_shader_cache", nullptr);
    if (!g_getenv("MESA_SHADER_CACHE_DIR") && g_mkdir_with_parents(shaders, 0700) == 0) {
        g_setenv("MESA_SHADER_CACHE_DIR", shaders, FALSE);
    }
    g_free(shaders);

    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);

    // Cookies are the one part of the profile that WebKit keeps in memory
    // unless told where to store them.
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context),
                                                 cookies, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_free(cookies);
    g_free(cache_dir);
    g_free(data_dir);

    const std::string scheme(detail::local_scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), scheme_request, &core,
                                           nullptr);
    // A secure scheme is a potentially trustworthy origin: local storage and
    // the other secure-context features work on it.
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), scheme.c_str());
    return context;
}

}  // namespace shell::gtk
