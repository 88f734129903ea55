// Downloads of the views, and the notices that show them in their window.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "gtk_driver.hpp"

namespace shell::gtk {

// Every download the views of one web context start: saved in the user's
// download folder (see downloads.cpp), each shown by a notice in the window
// of the view that started it.
class Downloads {
public:
    Downloads(GtkDriver& driver, WebKitWebContext* context);
    ~Downloads();   // cancels the downloads still running; their partial files go
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    struct Download;

private:
    static void context_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
    static void download_finished(WebKitDownload*, gpointer record);
    void forget(Download& download);

    GtkDriver& driver_;
    WebKitWebContext* context_;
    std::map<Download*, std::unique_ptr<Download>> running_;
};

// An allowed main-frame response that the engine cannot show is downloaded,
// as a browser does (left to itself the engine drops it without a word);
// TRUE when decided so, FALSE leaves the engine to show it.
gboolean download_unshowable(WebKitResponsePolicyDecision* decision);

// ---- notices (download_notice.cpp) ---------------------------------------------

// What a notice's buttons do: stop its running download, and open a path
// through the desktop's opener (its answer shown when it fails).
struct NoticeActions {
    std::function<void()> cancel;
    std::function<Status(const std::string& path)> open;
};

// A notice of a download called `name`, shown at the bottom right of the
// window's client area, below `top` (logical pixels from its top), under
// which nothing is covered. It takes no keyboard focus, ever.
GtkWidget* show_download_notice(WindowRecord& window, int top, const std::string& name, NoticeActions actions);

// The running download's progress; shown once it has taken a moment.
void notice_progress(GtkWidget* notice, guint64 received, guint64 total);
// Saved at `path`: the notice offers to open it and its folder, then goes.
void notice_saved(GtkWidget* notice, const std::string& path);
// Not saved, and why: the notice says so, then goes.
void notice_failed(GtkWidget* notice, std::string_view reason, bool cancelled);
// The notice's buttons do nothing any more.
void notice_release(GtkWidget* notice);

}  // namespace shell::gtk
