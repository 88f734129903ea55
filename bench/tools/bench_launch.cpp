// Starts one program for the start-up and idle measurements and keeps its
// whole process tree: it is a child subreaper, so helper processes that the
// program detaches (a browser's crash handler, say) stay below it and are
// counted and ended with the rest.
//
//   bench_launch [--watch X,Y,W,H] [--reference FILE.ppm] [--frames DIR] -- PROGRAM ARG...
//
// With --watch it polls that rectangle of the X screen every few
// milliseconds from just before the program starts and reports two moments:
// the first frame whose pixels differ from the screen before the start
// ("first-pixels"), and, given a reference picture, the first frame that
// matches it ("bar"). The reference is the rectangle captured from an
// earlier run once everything had loaded. --frames writes every frame that
// differs from the one before as DIR/<ms>.ppm, to check what was seen.
//
// Lines on standard output (times in milliseconds after the start):
//   started PID T0      T0: the start, in milliseconds of the real-time clock
//   first-pixels MS
//   bar MS
//   watch-ended         no more polling (both seen, "stop-watch", or 30 s)
//   captured FILE
//   exited STATUS       the program itself ended (its helpers may remain)
//   stopped
// Commands on standard input, one a line: "capture FILE", "stop-watch",
// "stop" (SIGTERM to the tree, SIGKILL after 3 s, then exit).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int poll_interval_ms = 4;
constexpr double watch_limit_ms = 30000;
// A pixel counts as changed when one channel moved by more than this.
constexpr int first_pixels_channel_delta = 16;
constexpr int reference_channel_delta = 40;
// Shares of the rectangle: more than this changed is a first paint; at most
// this different from the reference is a match (an animated dot or a blinking
// caret stays below it).
constexpr double first_pixels_share = 0.005;
constexpr double reference_share = 0.01;

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// RGB, row by row.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

double monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double realtime_ms() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::optional<Picture> grab(Display* display, const Rect& rect) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y, unsigned(rect.width),
                              unsigned(rect.height), AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    Picture picture{rect.width, rect.height, std::vector<std::uint8_t>(std::size_t(rect.width * rect.height * 3))};
    std::uint8_t* out = picture.rgb.data();
    const bool direct = image->bits_per_pixel == 32;
    for (int row = 0; row < rect.height; ++row) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image->data + row * image->bytes_per_line);
        for (int col = 0; col < rect.width; ++col) {
            const unsigned long pixel = direct ? line[col] : XGetPixel(image, col, row);
            *out++ = std::uint8_t((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask));
            *out++ = std::uint8_t((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask));
            *out++ = std::uint8_t((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
        }
    }
    XDestroyImage(image);
    return picture;
}

// The share of pixels in which some channel differs by more than `delta`.
double changed_share(const Picture& a, const Picture& b, int delta) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 1.0;
    std::size_t changed = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
        for (std::size_t c = 0; c < 3; ++c) {
            if (std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])) > delta) {
                ++changed;
                break;
            }
        }
    }
    return double(changed) / double(a.rgb.size() / 3);
}

bool write_ppm(const std::string& path, const Picture& picture) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << picture.width << ' ' << picture.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(picture.rgb.data()), std::streamsize(picture.rgb.size()));
    return bool(out);
}

std::optional<Picture> read_ppm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    Picture picture;
    if (!(in >> magic >> picture.width >> picture.height >> max) || magic != "P6" || max != 255) return std::nullopt;
    in.get();
    picture.rgb.resize(std::size_t(picture.width * picture.height * 3));
    if (!in.read(reinterpret_cast<char*>(picture.rgb.data()), std::streamsize(picture.rgb.size()))) return std::nullopt;
    return picture;
}

// The processes whose parent is this one.
std::vector<pid_t> own_children() {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    const pid_t self = getpid();
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // pid (comm) state ppid …; comm may hold spaces and parentheses.
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == self && state != 'Z') children.push_back(pid);
    }
    closedir(proc);
    return children;
}

void reap(pid_t program, bool& program_exited) {
    for (;;) {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid <= 0) return;
        if (pid == program && !program_exited) {
            program_exited = true;
            say("exited " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)));
        }
    }
}

// SIGTERM to the program and to every process that has been left to us;
// SIGKILL to what is still there after 3 s.
void end_tree(pid_t program, bool& program_exited) {
    if (!program_exited) kill(program, SIGTERM);
    const double deadline = monotonic_ms() + 3000;
    bool killing = false;
    for (;;) {
        reap(program, program_exited);
        const std::vector<pid_t> children = own_children();
        if (children.empty()) break;
        if (!killing && monotonic_ms() > deadline) killing = true;
        for (pid_t child : children) {
            if (killing || child != program) kill(child, killing ? SIGKILL : SIGTERM);
        }
        usleep(20000);
    }
    reap(program, program_exited);
}

bool parse_rect(const char* text, Rect& rect) {
    return std::sscanf(text, "%d,%d,%d,%d", &rect.x, &rect.y, &rect.width, &rect.height) == 4 && rect.width > 0 &&
           rect.height > 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<Rect> watch;
    std::optional<Picture> reference;
    std::string frames_dir;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string arg = argv[first];
        if (arg == "--") {
            ++first;
            break;
        }
        if (arg == "--watch" && first + 1 < argc) {
            Rect rect;
            if (!parse_rect(argv[++first], rect)) {
                std::fprintf(stderr, "bench_launch: --watch wants X,Y,W,H\n");
                return 2;
            }
            watch = rect;
        } else if (arg == "--frames" && first + 1 < argc) {
            frames_dir = argv[++first];
        } else if (arg == "--reference" && first + 1 < argc) {
            reference = read_ppm(argv[++first]);
            if (!reference) {
                std::fprintf(stderr, "bench_launch: cannot read the reference %s\n", argv[first]);
                return 2;
            }
        } else {
            break;
        }
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: bench_launch [--watch X,Y,W,H] [--reference FILE.ppm] [--frames DIR] -- PROGRAM ARG...\n");
        return 2;
    }
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) std::perror("bench_launch: PR_SET_CHILD_SUBREAPER");

    Display* display = nullptr;
    std::optional<Picture> before;
    if (watch) {
        display = XOpenDisplay(nullptr);
        if (!display) {
            std::fprintf(stderr, "bench_launch: cannot open the X display\n");
            return 2;
        }
        before = grab(display, *watch);
        if (!before) {
            std::fprintf(stderr, "bench_launch: cannot read the watched rectangle\n");
            return 2;
        }
        if (reference && (reference->width != watch->width || reference->height != watch->height)) {
            std::fprintf(stderr, "bench_launch: the reference is not the watched rectangle's size\n");
            return 2;
        }
    }

    const double start = monotonic_ms();
    const double start_realtime = realtime_ms();
    const pid_t program = fork();
    if (program < 0) {
        std::perror("bench_launch: fork");
        return 2;
    }
    if (program == 0) {
        if (display) close(ConnectionNumber(display));
        execvp(argv[first], argv + first);
        std::perror("bench_launch: exec");
        _exit(127);
    }
    char started[96];
    std::snprintf(started, sizeof started, "started %d %.3f", int(program), start_realtime);
    say(started);

    bool watching = bool(watch);
    bool first_pixels_seen = false;
    bool bar_seen = !reference;
    bool program_exited = false;
    std::optional<Picture> last;
    std::string pending;
    for (;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, watching ? poll_interval_ms : 100);
        reap(program, program_exited);

        if (watching) {
            const double now = monotonic_ms() - start;
            if (auto frame = grab(display, *watch)) {
                char line[64];
                if (!first_pixels_seen && changed_share(*frame, *before, first_pixels_channel_delta) > first_pixels_share) {
                    first_pixels_seen = true;
                    std::snprintf(line, sizeof line, "first-pixels %.1f", now);
                    say(line);
                }
                if (!bar_seen && changed_share(*frame, *reference, reference_channel_delta) <= reference_share) {
                    bar_seen = true;
                    std::snprintf(line, sizeof line, "bar %.1f", now);
                    say(line);
                }
                if (!frames_dir.empty() && (!last || changed_share(*frame, *last, 0) > 0)) {
                    std::snprintf(line, sizeof line, "/%08.1f.ppm", now);
                    write_ppm(frames_dir + line, *frame);
                }
                last = std::move(frame);
            }
            if ((first_pixels_seen && bar_seen) || now > watch_limit_ms) {
                watching = false;
                say("watch-ended");
            }
        }

        if (ready > 0 && (input.revents & (POLLIN | POLLHUP))) {
            char buffer[512];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                end_tree(program, program_exited);
                say("stopped");
                return 0;
            }
            pending.append(buffer, std::size_t(n));
            std::size_t newline;
            while ((newline = pending.find('\n')) != std::string::npos) {
                const std::string command = pending.substr(0, newline);
                pending.erase(0, newline + 1);
                if (command == "stop") {
                    end_tree(program, program_exited);
                    say("stopped");
                    return 0;
                }
                if (command == "stop-watch") {
                    if (watching) say("watch-ended");
                    watching = false;
                } else if (command.rfind("capture ", 0) == 0 && display) {
                    const std::string path = command.substr(8);
                    auto frame = grab(display, *watch);
                    say(frame && write_ppm(path, *frame) ? "captured " + path : "capture-failed " + path);
                }
            }
        }
    }
}
