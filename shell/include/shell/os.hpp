// Operating-system services: the URL opener, the clipboard, processes with
// captured output, helper threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/error.hpp"

namespace shell {

// Hands one whole URL to the desktop's URL opener: no command interpreter,
// no waiting for the opened program. The running application's driver
// carries it out (the headless driver records it).
Status os_open_url(std::string_view url);

// The text on the desktop's clipboard, read in process by the running
// application's driver: "" when the clipboard holds no text, has no owner,
// or its owner (another program) has not handed the text over within
// clipboard_wait_ms. The workstation's own clipboard (a copy in one of its
// views) is answered at once. Any thread; the main thread carries it out
// and runs nothing else meanwhile: no page command, posted task, window
// event or key. An error when there is no application or display to read it.
inline constexpr int clipboard_wait_ms = 1000;
Result<std::string> os_read_clipboard_text();

struct CapturedOutput {
    std::string out;
    std::string err;
    int status = 0;
};

// Runs `program` (found on PATH when it has no "/") with `args`, no standard
// input, both outputs captured through pipes and read to their ends; waits for
// the process. An error when it cannot be started or read.
Result<CapturedOutput> os_run_capture(const std::string& program,
                                      const std::vector<std::string>& args);

// Starts a detached thread with the default name and stack.
Status spawn_helper_thread(std::function<void()> body);

void sleep_ms(std::uint32_t milliseconds);

// A joinable thread with a name and a stack size; join gives the body's
// result, or an error when the body failed (threw).
template <class T>
class ThreadHandle {
public:
    struct Shared;
    explicit ThreadHandle(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    Result<T> join();

private:
    std::shared_ptr<Shared> shared_;
};

template <class T>
Result<ThreadHandle<T>> spawn_named_thread(std::string name, std::size_t stack_bytes,
                                           std::function<T()> body);

}  // namespace shell

#include "shell/os_thread.hpp"
