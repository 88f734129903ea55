// The main-thread stall of one clipboard poll in the real workstation (gtk
// shell, its window and views), once with another program owning the
// clipboard (xclip serving an order) and once with the workstation owning it
// itself, as after a copy in one of its pages. Prints one Markdown section.
//
//   clipboard_bench [POLLS]      needs an X display; default 200 polls each
//
// Between polls the loop runs for 20 ms, as it would between two page
// commands. A poll that has not returned after 2 s counts as a hang: any
// reader process this program started (not the clipboard's owner) is killed
// at that age, so that a program that waits for itself can still be
// measured, and the series stops after three hangs.
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "clipboard.hpp"
#include "context/context.hpp"
#include "lib.hpp"
#include "start.hpp"
#include "velmorant/assets.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto hang_limit = std::chrono::seconds(2);
constexpr int hangs_to_stop = 3;
constexpr const char* order = "Order: 2x Panjabi (L)\nPhone: +8801712345678\nHouse 12, Road 5, Dhanmondi, Dhaka";

void pump_for(std::chrono::milliseconds time) {
    const auto end = Clock::now() + time;
    while (Clock::now() < end) {
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
}

// Kills this process's children other than `keep` once they have run for
// the hang limit: the readers of the measured polls, and those of the polls
// that the launcher page makes itself while the loop runs.
class Watchdog {
public:
    explicit Watchdog(pid_t keep) : keep_(keep), thread_([this] { watch(); }) {}
    ~Watchdog() {
        done_ = true;
        thread_.join();
    }

private:
    void watch() {
        std::map<pid_t, Clock::time_point> seen;
        while (!done_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::map<pid_t, Clock::time_point> now_seen;
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
                const std::string name = entry.path().filename();
                if (name.find_first_not_of("0123456789") != std::string::npos) continue;
                std::ifstream stat(entry.path() / "stat");
                std::string line;
                std::getline(stat, line);
                // pid (comm) state ppid ...: the command may hold blanks.
                const auto close = line.rfind(')');
                int ppid = 0;
                char state = 0;
                if (close == std::string::npos || std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) {
                    continue;
                }
                const pid_t pid = std::stoi(name);
                if (ppid != getpid() || pid == keep_) continue;
                auto first = seen.find(pid);
                now_seen[pid] = first == seen.end() ? Clock::now() : first->second;
                if (Clock::now() - now_seen[pid] >= hang_limit) kill(pid, SIGKILL);
            }
            seen.swap(now_seen);
        }
    }
    pid_t keep_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

struct Series {
    std::string owner;
    std::vector<double> ms;
    int hangs = 0;
    std::string last_text;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(p * double(values.size() - 1) + 0.5);
    return values[std::min(rank, values.size() - 1)];
}

Series measure(const std::string& owner, int polls) {
    Series series{owner, {}, 0, {}};
    for (int i = 0; i < polls && series.hangs < hangs_to_stop; ++i) {
        pump_for(std::chrono::milliseconds(20));
        const auto start = Clock::now();
        series.last_text = velmorant::read_clipboard();
        const auto took = Clock::now() - start;
        if (took >= hang_limit) ++series.hangs;
        series.ms.push_back(std::chrono::duration<double, std::milli>(took).count());
    }
    return series;
}

// xclip owning the clipboard with the order, until another owner takes it.
pid_t start_foreign_owner() {
    int in[2];
    if (pipe(in) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    char* argv[] = {const_cast<char*>("xclip"), const_cast<char*>("-selection"), const_cast<char*>("clipboard"),
                    const_cast<char*>("-quiet"), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xclip", &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    if (write(in[1], order, std::char_traits<char>::length(order)) < 0) pid = -1;
    close(in[1]);
    return pid;
}

void print_row(const Series& s) {
    const bool answered = s.last_text.find("+8801712345678") != std::string::npos;
    if (s.hangs > 0) {
        std::printf("| %s | %zu | hangs: %d of %zu polls ran past %lld s | | | %s |\n", s.owner.c_str(), s.ms.size(),
                    s.hangs, s.ms.size(), static_cast<long long>(hang_limit.count()),
                    answered ? "the order" : "nothing");
        return;
    }
    std::printf("| %s | %zu | %.2f ms | %.2f ms | %.2f ms | %s |\n", s.owner.c_str(), s.ms.size(),
                percentile(s.ms, 0.5), percentile(s.ms, 0.95), *std::max_element(s.ms.begin(), s.ms.end()),
                answered ? "the order" : "nothing");
}

}  // namespace

int main(int argc, char** argv) {
    const int polls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    if (!std::getenv("DISPLAY")) {
        std::printf("clipboard poll: not measured (no DISPLAY)\n");
        return 0;
    }
    // A profile of its own, gone at the end: GLib reads the folders once.
    char pattern[] = "/tmp/clipboard-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) {
        std::fprintf(stderr, "clipboard_bench: cannot make a profile folder\n");
        return 1;
    }
    const std::filesystem::path profile = made;
    for (const char* kind : {"DATA", "CACHE", "CONFIG"}) {
        const auto dir = profile / kind;
        std::filesystem::create_directories(dir);
        setenv((std::string("XDG_") + kind + "_HOME").c_str(), dir.c_str(), 1);
    }
    shell::DesktopApp app = velmorant::create_workstation_app();
    auto context = velmorant::build_application_context(velmorant::generated::asset_bundle());
    if (!context) {
        std::fprintf(stderr, "clipboard_bench: %s\n", context.error().text.c_str());
        return 1;
    }
    auto& core = *app.core();
    if (auto built = shell::detail::core_build(core, std::move(*context)); !built) {
        std::fprintf(stderr, "clipboard_bench: %s\n", built.error().text.c_str());
        return 1;
    }
    if (auto ready = shell::detail::core_ready(core); !ready) {
        std::fprintf(stderr, "clipboard_bench: %s\n", ready.error().text.c_str());
        return 1;
    }
    pump_for(std::chrono::seconds(3));

    const pid_t foreign = start_foreign_owner();
    Watchdog watchdog(foreign);
    pump_for(std::chrono::milliseconds(500));
    const Series other = measure("another program (xclip)", polls);

    // A copy in one of the workstation's pages leaves the text with the
    // toolkit's clipboard of this process.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), order, -1);
    pump_for(std::chrono::milliseconds(500));
    const Series own = measure("the workstation itself", polls);

    if (foreign > 0) {
        kill(foreign, SIGTERM);
        waitpid(foreign, nullptr, 0);
    }
    std::printf("### Clipboard poll: main-thread stall of one `read_clipboard`\n\n");
    std::printf("| clipboard owner | polls | p50 | p95 | max | answer |\n");
    std::printf("| --- | ---: | ---: | ---: | ---: | --- |\n");
    print_row(other);
    print_row(own);
    std::printf("\n");
    std::fflush(stdout);
    std::error_code ignored;
    std::filesystem::remove_all(profile, ignored);
    // The engine's processes end with ours.
    std::_Exit(0);
}
