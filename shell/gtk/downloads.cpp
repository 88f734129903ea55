// Downloads of the views. Left to itself the engine saves a download without
// a word, in the home folder when no download folder is configured, fails a
// second one of the same name, leaves an empty file under the name while it
// runs, and drops a page it cannot show. Here the shell decides, for every
// download a view starts:
//  - where: the user's download folder (G_USER_DIRECTORY_DOWNLOAD, else
//    ~/Downloads), made when missing;
//  - under which name: the suggested one made safe, numbered " (1)", " (2)"…
//    where it is taken (download_files.hpp);
//  - how: the engine writes into a partial file beside it, which takes the
//    name once the download is complete; of one that fails or is cancelled
//    the engine removes what it wrote, and the shell the partial file;
//  - what: besides attachments, a top-level navigation that the view's
//    handler allowed to a type the engine cannot show;
//  - whether: a view kept on the local origin (the window's own view) offers
//    no downloads, so one from it is cancelled before anything is written.
//    A view with a navigation handler holds documents of the hosts its
//    handler allowed, and downloads what those documents ask for: an allowed
//    navigation, an <a download> of the document's own origin (the engine
//    follows one of another origin as a navigation, which the handler
//    decides), a blob: or data: URL the page made. A server's redirect of
//    such a download is followed, as browsers do: a portal's exports often
//    come from a storage host of its own.
// Each download is shown by a notice in its view's window (download_notice.cpp).
#include "downloads.hpp"

#include <optional>

#include "download_files.hpp"

namespace shell::gtk {
namespace {

// A download still running after this long shows its progress, renewed at
// this interval.
constexpr gint64 progress_delay_us = G_USEC_PER_SEC;
constexpr guint progress_interval_ms = 250;

std::string download_folder() {
    // GLib reads $XDG_CONFIG_HOME/user-dirs.dirs (XDG_DOWNLOAD_DIR).
    if (const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return configured;
    gchar* fallback = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
    std::string folder = fallback;
    g_free(fallback);
    return folder;
}

std::string request_uri(WebKitDownload* download) {
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    return uri ? uri : "";
}

// The name a download that failed before its response is shown under: the
// last segment of its URL's path.
std::string name_of_request(const std::string& uri) {
    std::string last;
    if (GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        const std::string path = g_uri_get_path(parsed);
        last = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
        g_uri_unref(parsed);
    }
    return detail::safe_download_name(last);
}

detail::DownloadError error_of(const GError* error) {
    std::string message = error && error->message ? error->message : "";
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK)) {
        return {detail::DownloadFailure::connection_lost, std::move(message)};
    }
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
        return {detail::DownloadFailure::cancelled, std::move(message)};
    }
    // The destination's errors come as the network process's messages.
    const detail::DownloadFailure failure = detail::download_failure_of_message(message);
    return {failure, std::move(message)};
}

// What the notice says of a failure: its kind, or what happened where the
// kind says nothing.
std::string reason_of(const detail::DownloadError& error) {
    if (error.failure == detail::DownloadFailure::other && !error.detail.empty()) return error.detail;
    return std::string(detail::download_failure_text(error.failure));
}

// How far below the top of its window's client area a view begins.
int view_top(GtkDriver& driver, const ViewRecord& view) {
    WindowRecord* window = driver.find_window(view.window);
    if (!window || !view.pane) return 0;
    int y = 0;
    gtk_container_child_get(GTK_CONTAINER(window->fixed), GTK_WIDGET(view.view), "y", &y, nullptr);
    return y;
}

}  // namespace

struct Downloads::Download {
    Downloads* owner = nullptr;
    WebKitDownload* download = nullptr;   // a reference of ours
    std::string uri;
    std::string window;
    int top = 0;
    gint64 started = 0;
    std::optional<detail::DownloadFile> file;
    std::optional<detail::DownloadError> error;
    GtkWidget* notice = nullptr;   // cleared when the notice goes
    guint progress = 0;

    void show(const std::string& name) {
        GtkDriver& driver = owner->driver_;
        WindowRecord* record = driver.find_window(window);
        if (!record || notice) return;
        NoticeActions actions;
        actions.cancel = [download = download]() { webkit_download_cancel(download); };
        actions.open = [&driver](const std::string& path) -> Status {
            gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
            if (!uri) return fail("no file address for " + path);
            auto opened = driver.open_url(uri);
            g_free(uri);
            return opened;
        };
        notice = show_download_notice(*record, top, name, std::move(actions));
        g_object_add_weak_pointer(G_OBJECT(notice), reinterpret_cast<gpointer*>(&notice));
    }

    void stop_progress() {
        if (progress) g_source_remove(progress);
        progress = 0;
    }

    // Lets go of the engine's download and of the notice: nothing of them
    // calls back into this record any more.
    void let_go() {
        g_signal_handlers_disconnect_by_data(download, this);
        if (notice) g_object_remove_weak_pointer(G_OBJECT(notice), reinterpret_cast<gpointer*>(&notice));
        notice = nullptr;
        g_object_unref(download);
        download = nullptr;
    }
};

namespace {

using Download = Downloads::Download;

gboolean download_progress(gpointer data) {
    auto* record = static_cast<Download*>(data);
    if (g_get_monotonic_time() - record->started < progress_delay_us) return G_SOURCE_CONTINUE;
    WebKitURIResponse* response = webkit_download_get_response(record->download);
    const guint64 total = response ? webkit_uri_response_get_content_length(response) : 0;
    notice_progress(record->notice, webkit_download_get_received_data_length(record->download), total);
    return G_SOURCE_CONTINUE;
}

gboolean download_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* record = static_cast<Download*>(data);
    auto file = detail::begin_download_file(download_folder(), suggested ? suggested : "");
    if (!file) {
        record->error = file.error();
        record->show(detail::safe_download_name(suggested ? suggested : ""));
        webkit_download_cancel(download);
        return TRUE;
    }
    record->file = std::move(*file);
    // The partial file is this download's alone: the engine writes it over.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, record->file->partial.c_str());
    record->show(record->file->name);
    record->progress = g_timeout_add(progress_interval_ms, download_progress, record);
    return TRUE;
}

void download_failed(WebKitDownload*, GError* error, gpointer data) {
    auto* record = static_cast<Download*>(data);
    if (!record->error) record->error = error_of(error);
}

}  // namespace

gboolean download_unshowable(WebKitResponsePolicyDecision* decision) {
    if (webkit_response_policy_decision_is_mime_type_supported(decision)) return FALSE;
    webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
}

Downloads::Downloads(GtkDriver& driver, WebKitWebContext* context) : driver_(driver), context_(context) {
    g_signal_connect(context_, "download-started", G_CALLBACK(context_download_started), this);
}

Downloads::~Downloads() {
    g_signal_handlers_disconnect_by_data(context_, this);
    // The program ends with these still running: they are cancelled, and
    // nothing of them stays in the folder.
    for (auto& [key, record] : running_) {
        // Deaf first: the cancel reports the end, which would forget the
        // record in the middle of this loop.
        g_signal_handlers_disconnect_by_data(record->download, record.get());
        webkit_download_cancel(record->download);
        if (record->file) detail::abandon_download_file(*record->file);
        record->stop_progress();
        if (record->notice) notice_release(record->notice);
        record->let_go();
    }
}

void Downloads::context_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    auto& downloads = *static_cast<Downloads*>(self);
    WebKitWebView* web_view = webkit_download_get_web_view(download);
    auto* view = web_view ? static_cast<ViewRecord*>(g_object_get_data(G_OBJECT(web_view), view_record_key)) : nullptr;
    const std::string uri = request_uri(download);
    if (!view || view->local_only) {
        g_log("shell", G_LOG_LEVEL_MESSAGE, "a download of %s was refused: %s", view ? view->label.c_str() : "no view",
              uri.c_str());
        webkit_download_cancel(download);
        return;
    }
    auto record = std::make_unique<Download>();
    record->owner = &downloads;
    record->download = WEBKIT_DOWNLOAD(g_object_ref(download));
    record->uri = uri;
    record->window = view->window;
    record->top = view_top(downloads.driver_, *view);
    record->started = g_get_monotonic_time();
    Download* raw = record.get();
    downloads.running_.emplace(raw, std::move(record));
    g_signal_connect(download, "decide-destination", G_CALLBACK(download_decide_destination), raw);
    g_signal_connect(download, "failed", G_CALLBACK(download_failed), raw);
    g_signal_connect(download, "finished", G_CALLBACK(download_finished), raw);
    g_log("shell", G_LOG_LEVEL_DEBUG, "download started by %s: %s", view->label.c_str(), uri.c_str());
}

// The engine says "finished" after a failure too, once it ended.
void Downloads::download_finished(WebKitDownload*, gpointer data) {
    auto* record = static_cast<Download*>(data);
    record->stop_progress();
    if (!record->error) {
        if (!record->file) {
            record->error = detail::DownloadError{detail::DownloadFailure::other, "the download ended before it began"};
        } else if (auto named = detail::finish_download_file(*record->file); !named) {
            record->error = named.error();
        }
    }
    if (record->error && record->file) detail::abandon_download_file(*record->file);
    record->show(record->file ? record->file->name : name_of_request(record->uri));
    if (record->error) {
        g_log("shell", G_LOG_LEVEL_DEBUG, "download of %s not saved (%s): %s", record->uri.c_str(),
              std::string(detail::download_failure_text(record->error->failure)).c_str(),
              record->error->detail.c_str());
        notice_failed(record->notice, reason_of(*record->error),
                      record->error->failure == detail::DownloadFailure::cancelled);
    } else {
        g_log("shell", G_LOG_LEVEL_DEBUG, "download of %s saved as %s", record->uri.c_str(),
              record->file->path().c_str());
        notice_saved(record->notice, record->file->path());
    }
    record->owner->forget(*record);
}

void Downloads::forget(Download& record) {
    record.let_go();
    running_.erase(&record);
}

}  // namespace shell::gtk
