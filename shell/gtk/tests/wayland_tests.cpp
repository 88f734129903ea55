// The driver as a Wayland client (weston, see under_weston.sh): the clipboard
// read of another client's text as the compositor offers it, and the tray
// icon on a session bus with no StatusNotifier host and then with one.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "clipboard_probe.hpp"
#include "fixture.hpp"
#include "shell/os.hpp"

namespace gtk_tests {
namespace {

using namespace std::chrono_literals;

const auto bound = std::chrono::milliseconds(shell::clipboard_wait_ms);

// A program of the session, ended with its object.
class Program {
public:
    // `input` goes to its standard input, which is then closed; its standard
    // output is read with lines().
    Program(std::vector<std::string> argv, const std::string& input = "") {
        std::vector<char*> args;
        for (auto& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        int in = -1;
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(nullptr, args.data(), nullptr,
                                      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                                      nullptr, &pid_, &in, &out_, nullptr, &error)) {
            ADD_FAILURE() << argv[0] << ": " << error->message;
            g_error_free(error);
            return;
        }
        if (!input.empty() && write(in, input.data(), input.size()) != ssize_t(input.size())) {
            ADD_FAILURE() << "could not write to " << argv[0];
        }
        close(in);
        fcntl(out_, F_SETFL, O_NONBLOCK);
    }
    ~Program() { stop(); }

    GPid pid() const { return pid_; }
    void signal(int number) const {
        if (pid_ > 0) kill(pid_, number);
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGCONT);
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        g_spawn_close_pid(pid_);
        pid_ = 0;
        if (out_ >= 0) close(out_);
        out_ = -1;
    }
    // Its whole lines of output so far.
    const std::vector<std::string>& lines() {
        char chunk[4096];
        ssize_t got;
        while (out_ >= 0 && (got = read(out_, chunk, sizeof chunk)) > 0) pending_.append(chunk, std::size_t(got));
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1)) {
            lines_.push_back(pending_.substr(0, end));
        }
        return lines_;
    }

private:
    GPid pid_ = 0;
    int out_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
};

// Another client copies `bytes` and serves them until it ends; wl-copy
// takes the keyboard focus for a moment to make the copy, as the program a
// person copies in has it.
std::unique_ptr<Program> copy_elsewhere(const std::string& bytes) {
    return std::make_unique<Program>(std::vector<std::string>{"wl-copy", "--foreground", "--type", "text/plain"},
                                     bytes);
}

// The formats the compositor offers for the clipboard, as another client sees them.
std::string offered_types() {
    return run("wl-paste --list-types 2>/dev/null");
}

bool focused(Shell& shell) {
    GtkWindow* window = shell.toplevel();
    return window && gtk_window_is_active(window);
}

// Reads the clipboard each time GTK hears of a new offer, in the handler
// itself: the moment at which a page's read on getting the focus back comes.
struct OfferReads {
    Shell& shell;
    std::vector<Read> reads;
    std::function<void()> before;   // runs before each read
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);

    explicit OfferReads(Shell& s) : shell(s) {
        g_signal_connect(clipboard, "owner-change", G_CALLBACK(+[](GtkClipboard*, GdkEvent*, gpointer data) {
            auto* self = static_cast<OfferReads*>(data);
            if (self->before) self->before();
            self->reads.push_back(read_clipboard_here(self->shell));
        }), this);
    }
    ~OfferReads() { g_signal_handlers_disconnect_by_data(clipboard, this); }
};

class WaylandClipboard : public testing::Test {
protected:
    void SetUp() override {
        Shell& shell = Shell::get();
        ASSERT_TRUE(shell.ready) << "the test application did not start";
        ASSERT_TRUE(pump_until([&] { return focused(shell); }, 10s)) << "the window never had the keyboard focus";
    }
    // Waits until a read answers `text`; that read ran nothing of the loop.
    static bool reads(const std::string& text, std::chrono::milliseconds wait = 10s) {
        Read last{};
        const bool answered = pump_until([&] {
            last = read_clipboard_now(Shell::get());
            return last.text == text;
        }, wait);
        EXPECT_TRUE(answered) << "last read: \"" << last.text << "\"";
        EXPECT_EQ(last.dispatched, 0);
        return answered;
    }
};

TEST_F(WaylandClipboard, a_copy_made_elsewhere_is_what_the_read_answers_as_soon_as_its_offer_comes) {
    Shell& shell = Shell::get();
    auto first = copy_elsewhere("Order: Karim, 01811111111, Gulshan");
    ASSERT_TRUE(reads("Order: Karim, 01811111111, Gulshan"));
    ASSERT_TRUE(pump_until([&] { return focused(shell); }));

    // The offer of the next copy comes with the focus back; the read right
    // then must answer the new text, not the one from before.
    OfferReads offers(shell);
    auto second = copy_elsewhere("Order: রহিম, 01722222222, ধানমন্ডি");
    ASSERT_TRUE(pump_until([&] { return !offers.reads.empty(); }, 10s)) << "no offer came";
    pump_for(300ms);
    for (const Read& read : offers.reads) {
        EXPECT_EQ(read.text, "Order: রহিম, 01722222222, ধানমন্ডি");
        EXPECT_EQ(read.dispatched, 0);
        EXPECT_LT(read.took, bound);
    }
}

// weston keeps the text of a program that quit, as text/plain only, which
// GTK's own text request never asks for. The bytes are handed on as they
// are: the program checks them as UTF-8.
TEST_F(WaylandClipboard, the_text_of_a_program_that_quit_is_read_as_text_plain) {
    for (const std::string& bytes : {std::string("Order: 01733333333 — ঢাকা ✓"), std::string("\xff\xfe Order 01744444444")}) {
        SCOPED_TRACE(bytes);
        auto copier = copy_elsewhere(bytes);
        ASSERT_TRUE(reads(bytes));
        copier->stop();
        ASSERT_TRUE(pump_until([] { return offered_types() == "text/plain\n"; }, 10s))
            << "offered: " << offered_types();
        EXPECT_TRUE(reads(bytes));
    }
}

TEST_F(WaylandClipboard, an_owner_that_stops_answering_gives_nothing_within_the_bound_and_its_late_answer_later) {
    Shell& shell = Shell::get();
    auto before = copy_elsewhere("before");
    ASSERT_TRUE(reads("before"));

    OfferReads offers(shell);
    std::unique_ptr<Program> late;
    // Stopped once its offer is out, before the read asks it.
    offers.before = [&] {
        if (late) late->signal(SIGSTOP);
    };
    late = copy_elsewhere("Order: late, 01755555555");
    ASSERT_TRUE(pump_until([&] { return !offers.reads.empty(); }, 10s)) << "no offer came";
    offers.before = nullptr;
    const Read stopped = offers.reads.front();
    EXPECT_EQ(stopped.text, "");
    EXPECT_EQ(stopped.dispatched, 0);
    EXPECT_GE(stopped.took, bound - 50ms);
    EXPECT_LT(stopped.took, bound + 300ms);

    // Going on, it answers the request it was sent; GDK's copy is then whole.
    late->signal(SIGCONT);
    ASSERT_TRUE(pump_until([&] { return read_clipboard_now(shell).text == "Order: late, 01755555555"; }, 5s));
    EXPECT_LT(read_clipboard_now(shell).took, 100ms);
}

TEST_F(WaylandClipboard, the_applications_own_selection_is_answered_at_once) {
    gtk_takes_the_clipboard("Order 01712345678 ✓");
    const Read read = read_clipboard_now(Shell::get());
    EXPECT_EQ(read.text, "Order 01712345678 ✓");
    EXPECT_EQ(read.dispatched, 0);
    EXPECT_LT(read.took, 200ms);
}

// ---- the tray icon --------------------------------------------------------------

// Counts the warnings and criticals of GTK, GLib and the indicator library.
class LogWatch {
public:
    LogWatch() {
        for (const char* domain : domains) {
            handlers_.push_back(g_log_set_handler(
                domain, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                [](const gchar* domain, GLogLevelFlags, const gchar* message, gpointer data) {
                    static_cast<LogWatch*>(data)->messages.push_back(std::string(domain) + ": " + message);
                },
                this));
        }
    }
    ~LogWatch() {
        for (std::size_t i = 0; i < handlers_.size(); ++i) g_log_remove_handler(domains[i], handlers_[i]);
    }
    std::vector<std::string> messages;

private:
    static constexpr const char* domains[] = {"Gtk", "Gdk", "GLib", "GLib-GObject", "GLib-GIO",
                                              "libayatana-appindicator"};
    std::vector<guint> handlers_;
};

shell::MenuNode must(shell::Result<shell::MenuNode> node) {
    EXPECT_TRUE(node) << (node ? "" : node.error().text);
    return node ? *node : shell::MenuNode{};
}

// The watcher says a line of JSON for each item that registered.
bool registered(Program& watcher, const std::string& id) {
    for (const std::string& line : watcher.lines()) {
        auto item = shell::Json::parse(line, nullptr, false);
        if (!item.is_discarded() && item.value("Id", "") == id) {
            EXPECT_EQ(item.value("Status", ""), "Active") << line;
            EXPECT_NE(item.value("Menu", ""), "") << line;
            return true;
        }
    }
    return false;
}

TEST(wayland_tray, without_a_host_the_icon_waits_for_one_with_no_warning_and_shows_when_one_comes) {
    STARTED_SHELL(shell);
    const char* watcher_script = std::getenv("STATUS_NOTIFIER_WATCHER");
    ASSERT_NE(watcher_script, nullptr) << "STATUS_NOTIFIER_WATCHER names the stub watcher";
    shell::DesktopApp& app = shell.app;
    auto menu = must(shell::menu_new_menu(app, {must(shell::menu_new_item(app, "tray_show", "Show", std::nullopt))}));
    LogWatch log;
    auto tray = shell::tray_create(app, menu, true, [](const std::string&) {});
    ASSERT_TRUE(tray) << tray.error().text;
    // The library's own time limit for a host is well within this.
    pump_for(1500ms);
    EXPECT_EQ(log.messages, std::vector<std::string>{});

    Program watcher({"/usr/bin/python3", watcher_script});
    const std::string id = tray->id;
    EXPECT_TRUE(pump_until([&] { return registered(watcher, id); }, 10s)) << "the indicator did not register as " << id;
    EXPECT_EQ(log.messages, std::vector<std::string>{});
}

}  // namespace
}  // namespace gtk_tests
