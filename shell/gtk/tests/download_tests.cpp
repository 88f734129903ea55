// Downloads of the driver's views.
#include <filesystem>

#include "fixture.hpp"

namespace gtk_tests {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The window's own view is kept on the local origin, whose pages offer no
// downloads: one it starts anyway is cancelled before anything is written,
// and nothing is shown for it.
TEST(downloads, the_window_own_view_saves_and_shows_none) {
    STARTED_SHELL(shell);
    WebKitWebView* own = shell.web_view("main");
    ASSERT_NE(own, nullptr);
    GtkWidget* overlay = gtk_widget_get_parent(GTK_WIDGET(own));
    GList* before = gtk_container_get_children(GTK_CONTAINER(overlay));
    const guint children = g_list_length(before);
    g_list_free(before);

    struct Seen {
        bool started = false;
        bool cancelled = false;
        bool finished = false;
    } seen;
    const gulong started = g_signal_connect(
        webkit_web_view_get_context(own), "download-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer data) {
            static_cast<Seen*>(data)->started = true;
            g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer data) {
                static_cast<Seen*>(data)->cancelled =
                    g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
            }), data);
            g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer data) {
                static_cast<Seen*>(data)->finished = true;
            }), data);
        }), &seen);
    // A link of its own origin with a download name: the engine downloads
    // its target without asking anyone.
    ASSERT_TRUE(shell::pane_run_script(shell.main_view(),
                                       "var a = document.createElement('a'); a.href = '/export.bin';"
                                       "a.download = 'export.bin'; document.body.appendChild(a); a.click();"));
    EXPECT_TRUE(pump_until([&] { return seen.finished; }, 10s)) << "the download never ended";
    g_signal_handler_disconnect(webkit_web_view_get_context(own), started);
    EXPECT_TRUE(seen.started);
    EXPECT_TRUE(seen.cancelled);

    // Nothing of it anywhere in the home folder, and no notice.
    const fs::path home = std::getenv("HOME");
    EXPECT_FALSE(fs::exists(home / "Downloads"));
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        EXPECT_EQ(entry.path().filename().string().find("export"), std::string::npos) << entry.path();
    }
    GList* after = gtk_container_get_children(GTK_CONTAINER(overlay));
    EXPECT_EQ(g_list_length(after), children);
    g_list_free(after);
    EXPECT_EQ(webkit_web_view_get_uri(own), shell.local_page_url);
}

}  // namespace
}  // namespace gtk_tests
