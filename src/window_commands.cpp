/*
 * Commands on window `main` look the window up by label, do nothing when it is absent, and discard
 * shell errors. Maximize and fullscreen changes then hand relayout to a helper thread that runs
 * relayout_after_maximize or relayout_after_fullscreen on its own copy of the app handle.
 */
#include "window_commands.hpp"

#include "fatal.hpp"
#include "layout.hpp"
#include "shell/os.hpp"

namespace velmorant {
namespace {

// A relayout thread that cannot be started ends the program.
void spawn_relayout(void (*body)(shell::DesktopApp), const shell::DesktopApp& app) {
    // The thread captures a copy of the app handle, so it does not hold the caller's reference.
    if (auto spawned = shell::spawn_helper_thread([body, copy = app] { body(copy); }); !spawned) {
        fatal_stop("failed to spawn thread");
    }
}

}  // namespace

void minimize_window(const shell::DesktopApp& app) {
    if (auto window = shell::app_find_window(app, "main")) shell::ignore_error(shell::win_minimize(*window));
}

void maximize_window(const shell::DesktopApp& app) {
    auto window = shell::app_find_window(app, "main");
    if (!window) return;
    // When the maximized state cannot be read, the window is left as it is, yet the relayout below
    // still starts.
    if (auto maximized = shell::win_query_maximized(*window)) {
        shell::ignore_error(*maximized ? shell::win_unmaximize(*window) : shell::win_maximize(*window));
    }
    spawn_relayout(relayout_after_maximize, app);
}

void toggle_fullscreen(const shell::DesktopApp& app) {
    auto window = shell::app_find_window(app, "main");
    if (!window) return;
    auto fullscreen = shell::win_query_fullscreen(*window);
    // Unlike maximize, an unreadable fullscreen state returns before any relayout.
    if (!fullscreen) return;
    shell::ignore_error(shell::win_set_fullscreen(*window, !*fullscreen));
    spawn_relayout(relayout_after_fullscreen, app);
}

bool is_maximized(const shell::DesktopApp& app) {
    auto window = shell::app_find_window(app, "main");
    return window && shell::win_query_maximized(*window).value_or(false);
}

bool is_fullscreen(const shell::DesktopApp& app) {
    auto window = shell::app_find_window(app, "main");
    return window && shell::win_query_fullscreen(*window).value_or(false);
}

void start_drag(const shell::DesktopApp& app) {
    if (auto window = shell::app_find_window(app, "main")) shell::ignore_error(shell::win_begin_drag(*window));
}

// This quits the whole app with exit code 0, not only the window.
void close_window(const shell::DesktopApp& app) { shell::app_quit(app, 0); }

std::string get_app_version() { return std::string(app_version); }

}  // namespace velmorant
