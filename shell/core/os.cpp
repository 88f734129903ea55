// Processes, the URL opener, the clipboard and threads.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "core.hpp"
#include "main_thread.hpp"
#include "shell/os.hpp"
#include "start.hpp"

// posix_spawnp below hands the child this process's whole environment through this array.
extern char** environ;

namespace shell {

// Fails when core_system_app finds no application; otherwise the driver's open_url runs through
// detail::request. The lambda keeps its own std::string of the text rather than the caller's view.
Status os_open_url(std::string_view url) {
    auto core = detail::core_system_app();
    if (!core) return fail("no application to open the URL with");
    // Capturing the shared_ptr keeps the AppCore alive for as long as the lambda exists.
    return detail::request(*core, [core, text = std::string(url)]() -> Status {
        return core->driver->open_url(text);
    });
}

// Works the same way as os_open_url, but through detail::query, so the driver's text comes back as
// the result.
Result<std::string> os_read_clipboard_text() {
    auto core = detail::core_system_app();
    if (!core) return fail("no application to read the clipboard with");
    return detail::query(*core, [core]() { return core->driver->read_clipboard_text(); });
}

namespace {

std::string system_reason(int code) { return std::strerror(code); }

// Owns two descriptors and closes each one still >= 0 when it leaves scope, including after an
// early return. An end set to -1 is skipped.
struct Pipe {
    int fds[2] = {-1, -1};
    ~Pipe() {
        for (int fd : fds) {
            if (fd >= 0) ::close(fd);
        }
    }
    // These return references so a caller can close an end and mark it -1 in place.
    int& read_end() { return fds[0]; }
    int& write_end() { return fds[1]; }
};

}  // namespace

// Runs the program, searched on PATH by posix_spawnp, with stdin from /dev/null and stdout and
// stderr captured separately. An exit code is returned as the status, and a child ended any other
// way, such as by a signal, gives -1.
Result<CapturedOutput> os_run_capture(const std::string& program, const std::vector<std::string>& args) {
    Pipe out, err;
    // O_CLOEXEC keeps the pipes out of the child except for the dup2 copies on descriptors 1 and
    // 2, which do not inherit the flag. If only the first pipe succeeds, its Pipe destructor
    // closes it.
    if (::pipe2(out.fds, O_CLOEXEC) != 0 || ::pipe2(err.fds, O_CLOEXEC) != 0) {
        return fail("cannot create pipes: " + system_reason(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write_end(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write_end(), STDERR_FILENO);

    // argv starts with the program name and must end with nullptr. The const_cast only fits the
    // char* const[] parameter, and the strings live until the spawn returns.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawnp returns its error number instead of setting errno, which is why spawned is
    // passed to system_reason.
    const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return fail("cannot start " + program + ": " + system_reason(spawned));
    ::close(out.write_end());
    // Each end is marked -1 after closing so the destructor does not close that number again.
    // Dropping the parent's write ends leaves the child as the only writer, so reads reach end of
    // file once it exits.
    out.write_end() = -1;
    ::close(err.write_end());
    err.write_end() = -1;

    // Read both pipes to their ends together, so neither can fill up and
    // stall the child.
    CapturedOutput captured;
    // Entry i of fds feeds sinks[i]: 0 is stdout, 1 is stderr.
    pollfd fds[2] = {{out.read_end(), POLLIN, 0}, {err.read_end(), POLLIN, 0}};
    std::string* sinks[2] = {&captured.out, &captured.err};
    // Counts pipes not yet at end of file or failed; the loop stops at 0.
    int open_pipes = 2;
    bool read_failed = false;
    while (open_pipes > 0) {
        // A timeout of -1 waits with no limit. An interrupt retries, while any other poll error
        // stops reading, but the child is still waited for below.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            read_failed = true;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // poll ignores negative descriptors, so finished pipes drop out. A hang-up also sets
            // revents, so the read below sees the 0 that ends the pipe.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[8192];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // End of file (n == 0) or a read error other than EINTR stops watching that pipe;
                // the Pipe destructor still closes the descriptor. After EINTR the pipe stays in
                // the set.
                if (n < 0) read_failed = true;
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    int status = 0;
    // The child is always reaped, even after a read failure, retrying on EINTR.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return fail("cannot wait for " + program + ": " + system_reason(errno));
    }
    if (read_failed) return fail("cannot read the output of " + program);
    // For example, exit(3) gives 3, and a child killed by a signal gives -1.
    captured.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return captured;
}

// std::thread throws std::system_error when no thread can start, which becomes a failure. The
// thread is detached, so it is never joined.
Status spawn_helper_thread(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error& e) {
        return fail(e.what());
    }
    return {};
}

void sleep_ms(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace detail {
namespace {

// Takes ownership of the function that start_native_thread put on the heap and deletes it when the
// body returns.
void* thread_entry(void* raw) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (*body)();
    return nullptr;
}

}  // namespace

// Returns the pthread_t as an unsigned long for join_native_thread. A stack size that
// pthread_attr_setstacksize refuses fails before any thread exists.
Result<unsigned long> start_native_thread(const std::string& name, std::size_t stack_bytes,
                                          std::function<void()> body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (int set = pthread_attr_setstacksize(&attr, stack_bytes); set != 0) {
        pthread_attr_destroy(&attr);
        return fail(system_reason(set));
    }
    // The body goes on the heap because the thread outlives this frame. On success thread_entry
    // owns it; on failure it is deleted below.
    auto* heap_body = new std::function<void()>(std::move(body));
    pthread_t thread{};
    const int created = pthread_create(&thread, &attr, thread_entry, heap_body);
    // The attributes are needed only for creation; destroying them does not affect the running
    // thread.
    pthread_attr_destroy(&attr);
    if (created != 0) {
        delete heap_body;
        return fail(system_reason(created));
    }
    // Thread names are limited to 15 bytes on Linux.
    pthread_setname_np(thread, name.substr(0, 15).c_str());
    // A thread may be joined only once, so each id returned here should reach join_native_thread
    // at most once.
    return static_cast<unsigned long>(thread);
}

// Blocks until the thread ends; its return value is discarded.
Status join_native_thread(unsigned long id) {
    if (int joined = pthread_join(static_cast<pthread_t>(id), nullptr); joined != 0) {
        return fail(system_reason(joined));
    }
    return {};
}

}  // namespace detail
}  // namespace shell
