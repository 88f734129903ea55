// The smallest WebKitGTK program that shows the launcher page: one
// undecorated window of the workstation's size with one web view on the
// launcher document, served over a "shell" URI scheme from the files of the
// launcher folder, read once at start. It is the floor that any shell on
// this engine starts from, not a second implementation of the workstation.
//
//   velmorant-baseline [--ui DIR] [--portals URL URL URL]
//
// Its views do not use accelerated compositing: on a display whose GL renders
// in software (the X server of the benchmarks) that is the engine's cheapest
// way, and the one the workstation chooses there. The workstation also sets
// WEBKIT_DISABLE_DMABUF_RENDERER there; the benchmarks run this window both
// with and without it.
//
// With --portals it also stacks one view per URL under a 48-px band, as the
// workstation lays them out (the first shown, the others hidden; the portal
// views share one web process, the launcher has its own). That variant tells
// what the engine itself costs for the same four views.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int window_width = 1440;
constexpr int window_height = 900;
constexpr int band_height = 48;

struct File {
    GBytes* bytes;
    const char* mime;
};

std::map<std::string, File> files;

const char* mime_of(const std::string& name) {
    auto ends = [&](const char* suffix) {
        const std::size_t n = std::strlen(suffix);
        return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
    };
    if (ends(".html")) return "text/html";
    if (ends(".js")) return "text/javascript";
    if (ends(".css")) return "text/css";
    if (ends(".png")) return "image/png";
    return "application/octet-stream";
}

bool read_folder(const char* dir) {
    GDir* folder = g_dir_open(dir, 0, nullptr);
    if (!folder) return false;
    while (const char* name = g_dir_read_name(folder)) {
        gchar* path = g_build_filename(dir, name, nullptr);
        gchar* contents = nullptr;
        gsize length = 0;
        if (g_file_get_contents(path, &contents, &length, nullptr)) {
            files["/" + std::string(name)] = {g_bytes_new_take(contents, length), mime_of(name)};
        }
        g_free(path);
    }
    g_dir_close(folder);
    return true;
}

void scheme_request(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto found = files.find(path ? path : "");
    if (found == files.end()) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path ? path : "");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_bytes(found->second.bytes);
    webkit_uri_scheme_request_finish(request, stream, gint64(g_bytes_get_size(found->second.bytes)),
                                     found->second.mime);
    g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
    const char* ui_dir = BASELINE_UI_DIR;
    std::vector<const char*> portals;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ui") == 0 && i + 1 < argc) {
            ui_dir = argv[++i];
        } else if (std::strcmp(argv[i], "--portals") == 0) {
            while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) portals.push_back(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--ui DIR] [--portals URL...]\n", argv[0]);
            return 2;
        }
    }

    gtk_init(&argc, &argv);
    if (!read_folder(ui_dir)) {
        std::fprintf(stderr, "cannot read the launcher folder %s\n", ui_dir);
        return 1;
    }

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "shell", scheme_request, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          "shell");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Velmorant baseline");
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), window_width, window_height);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // The launcher starts loading first, as in the workstation, whose window
    // exists before its portal views are added.
    GtkWidget* launcher = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(launcher), "shell://localhost/index.html");
    if (portals.empty()) {
        gtk_container_add(GTK_CONTAINER(window), launcher);
        gtk_widget_show_all(window);
    } else {
        GtkWidget* overlay = gtk_overlay_new();
        GtkWidget* fixed = gtk_fixed_new();
        gtk_container_add(GTK_CONTAINER(overlay), launcher);
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay), fixed);
        gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), fixed, TRUE);
        gtk_container_add(GTK_CONTAINER(window), overlay);
        std::vector<GtkWidget*> views;
        for (const char* url : portals) {
            GtkWidget* view =
                views.empty()
                    ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr))
                    : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", views[0], "settings", settings, nullptr));
            views.push_back(view);
            gtk_fixed_put(GTK_FIXED(fixed), view, 0, band_height);
            gtk_widget_set_size_request(view, window_width, window_height - band_height);
            webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
        }
        gtk_widget_show_all(window);
        for (std::size_t i = 1; i < views.size(); ++i) gtk_widget_hide(views[i]);
    }
    gtk_main();
    return 0;
}
