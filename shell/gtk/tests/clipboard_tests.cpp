// The clipboard read: the application's own selection, another client's
// (one of the test's own on a separate X connection, and xclip), none, and
// an owner that never answers; and that no source of the main loop runs
// while a read waits.
#include "clipboard_probe.hpp"
#include "fixture.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
// Xlib names a macro Status, which the shell uses.
#undef Status

#include <atomic>
#include <thread>

#include "shell/os.hpp"

namespace gtk_tests {
namespace {

using namespace std::chrono_literals;

// Another X client owning CLIPBOARD: it answers UTF8_STRING requests with its
// text after `delay`, or never.
class ForeignOwner {
public:
    ForeignOwner(std::string text, std::optional<std::chrono::milliseconds> delay)
        : text_(std::move(text)), delay_(delay) {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        owning_ = XGetSelectionOwner(display_, clipboard_) == window_;
        thread_ = std::thread([this] { serve(); });
    }
    ~ForeignOwner() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        // The owner's window goes with its connection, and the selection with it.
        if (display_) XCloseDisplay(display_);
    }
    bool owning() const { return owning_; }
    int requests() const { return requests_; }
    int answers() const { return answers_; }

private:
    void serve() {
        std::vector<XSelectionRequestEvent> waiting;
        std::vector<Clock::time_point> due;
        while (!stop_) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != SelectionRequest) continue;
                ++requests_;
                if (!delay_) continue;   // never answers
                waiting.push_back(event.xselectionrequest);
                due.push_back(Clock::now() + *delay_);
            }
            for (std::size_t i = 0; i < waiting.size();) {
                if (Clock::now() < due[i]) {
                    ++i;
                    continue;
                }
                answer(waiting[i]);
                waiting.erase(waiting.begin() + std::ptrdiff_t(i));
                due.erase(due.begin() + std::ptrdiff_t(i));
            }
            pollfd socket{ConnectionNumber(display_), POLLIN, 0};
            poll(&socket, 1, 10);
        }
    }
    void answer(const XSelectionRequestEvent& request) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = 0;
        if (request.target == utf8_) {
            XChangeProperty(display_, request.requestor, request.property, utf8_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text_.data()), int(text_.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(display_, request.requestor, False, 0, &reply);
        XFlush(display_);
        ++answers_;
    }

    std::string text_;
    std::optional<std::chrono::milliseconds> delay_;
    Display* display_ = nullptr;
    Window window_ = 0;
    Atom clipboard_ = 0;
    Atom utf8_ = 0;
    bool owning_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::atomic<int> answers_{0};
    std::thread thread_;
};

// Whether any X client owns CLIPBOARD now.
bool clipboard_has_owner() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const bool owned = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False)) != 0;
    XCloseDisplay(display);
    return owned;
}

const auto bound = std::chrono::milliseconds(shell::clipboard_wait_ms);

TEST(clipboard, the_applications_own_selection_is_answered_at_once) {
    STARTED_SHELL(shell);
    gtk_takes_the_clipboard("Order 01712345678 ✓");
    const Read read = read_clipboard_now(shell);
    EXPECT_EQ(read.text, "Order 01712345678 ✓");
    EXPECT_EQ(read.dispatched, 0);
    EXPECT_LT(read.took, bound) << "waited for an answer";
}

TEST(clipboard, a_copy_in_a_web_view_is_read_back) {
    STARTED_SHELL(shell);
    ASSERT_TRUE(shell::pane_focus(shell.main_view()));
    ASSERT_TRUE(shell.ask_local("selected", "var s = document.getElementById('source'); s.focus(); s.select();"
                                            "report('selected', s.selectionEnd - s.selectionStart);"));
    webkit_web_view_execute_editing_command(shell.web_view("main"), WEBKIT_EDITING_COMMAND_COPY);
    std::string text;
    ASSERT_TRUE(pump_until([&] {
        text = read_clipboard_now(shell).text;
        return text == "text to copy";
    }, 5s)) << text;
    EXPECT_EQ(read_clipboard_now(shell).dispatched, 0);
}

TEST(clipboard, another_clients_text_is_asked_for_without_running_the_loop) {
    STARTED_SHELL(shell);
    for (auto delay : {0ms, 300ms}) {
        SCOPED_TRACE(delay.count());
        ForeignOwner owner("Phone: +8801712345678\nRoad 5", delay);
        ASSERT_TRUE(owner.owning());
        const Read read = read_clipboard_now(shell);
        EXPECT_EQ(read.text, "Phone: +8801712345678\nRoad 5");
        EXPECT_EQ(read.dispatched, 0);
        EXPECT_LT(read.took, bound);
    }
}

TEST(clipboard, an_owner_that_never_answers_gives_nothing_within_the_bound) {
    STARTED_SHELL(shell);
    {
        ForeignOwner silent("never sent", std::nullopt);
        ASSERT_TRUE(silent.owning());
        const Read read = read_clipboard_now(shell);
        EXPECT_EQ(read.text, "");
        EXPECT_EQ(read.dispatched, 0);
        EXPECT_LT(read.took, bound + 300ms);
        EXPECT_GT(silent.requests(), 0);
    }
    {
        // An answer that comes after the bound is not taken for the next read's.
        ForeignOwner late("too late", 1300ms);
        EXPECT_EQ(read_clipboard_now(shell).text, "");
        EXPECT_TRUE(pump_until([&] { return late.answers() > 0; }, 5s)) << "the late answer was never sent";
        pump_for(100ms);
    }
    ForeignOwner prompt("in time", 0ms);
    EXPECT_EQ(read_clipboard_now(shell).text, "in time");
}

TEST(clipboard, no_owner_gives_nothing) {
    STARTED_SHELL(shell);
    { ForeignOwner gone("gone", 0ms); }
    // The X server lets the selection go once it has seen the owner's connection close.
    ASSERT_TRUE(pump_until([] { return !clipboard_has_owner(); }, 5s));
    const Read read = read_clipboard_now(shell);
    EXPECT_EQ(read.text, "");
    EXPECT_EQ(read.dispatched, 0);
}

// xclip hands a text larger than one X request over incrementally (INCR).
TEST(clipboard, xclip_serves_a_small_and_a_large_text) {
    STARTED_SHELL(shell);
    if (run("command -v xclip").empty()) GTEST_SKIP() << "needs xclip";
    std::string large(6u << 20, 'x');
    large += " 01712345678";
    for (const std::string& text : {std::string("Order 01712345678"), large}) {
        SCOPED_TRACE(text.size());
        const std::string file = std::string(std::getenv("GTK_DRIVER_TESTS_OPENED")) + ".clip";
        {
            FILE* out = std::fopen(file.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fwrite(text.data(), 1, text.size(), out);
            std::fclose(out);
        }
        // xclip stays in the background until another owner takes over.
        run("xclip -selection clipboard -i '" + file + "' >/dev/null 2>&1");
        std::string got;
        pump_until([&] {
            got = read_clipboard_now(shell).text;
            return got.size() == text.size();
        }, 5s);
        EXPECT_TRUE(got == text) << got.size() << " bytes";
    }
    // This process takes the clipboard back, and the last xclip ends.
    gtk_takes_the_clipboard("");
}

}  // namespace
}  // namespace gtk_tests
