// Which document a view holds, loads by the shell, and views whose web
// process ended.
#include "fixture.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace gtk_tests {
namespace {

using namespace std::chrono_literals;
using namespace shell;

// A loopback port nothing listens on (one the engine does not refuse to use).
int closed_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

std::optional<std::string> document_of(const WebPane& pane) {
    auto document = pane_document_url(pane);
    EXPECT_TRUE(document.has_value());
    return document.value_or(std::nullopt);
}

std::optional<std::string> failed_of(const WebPane& pane) {
    auto failed = pane_failed_load_url(pane);
    EXPECT_TRUE(failed.has_value());
    return failed.value_or(std::nullopt);
}

// The engine's page for a failed load commits like a document, but the view
// holds none of its own until a load goes through again; meanwhile the
// failed URL is named. A navigation the handler cancels is no failure.
TEST(pane_document, is_gone_while_a_failed_load_shows_which_is_named_until_a_load) {
    STARTED_SHELL(shell);
    const std::string page = shell.server.origin("127.0.0.1") + "/portal.html";
    EXPECT_EQ(document_of(shell.portal()), page);
    EXPECT_EQ(failed_of(shell.portal()), std::nullopt);

    const std::string gone = "http://127.0.0.1:" + std::to_string(closed_port()) + "/gone?x=1";
    ASSERT_TRUE(pane_load_url(shell.portal(), gone));
    ASSERT_TRUE(pump_until([&] { return !document_of(shell.portal()).has_value(); }));
    ASSERT_TRUE(shell.settle("portal"));
    EXPECT_EQ(document_of(shell.portal()), std::nullopt) << "the error page is no document of the view's";
    EXPECT_EQ(failed_of(shell.portal()), gone);

    shell.offered.clear();
    shell.decide = [](const std::string&) { return false; };
    const std::string refused = "http://127.0.0.4:" + std::to_string(closed_port()) + "/refused";
    ASSERT_TRUE(pane_load_url(shell.portal(), refused));
    ASSERT_TRUE(pump_until([&] { return !shell.offered.empty(); }));
    ASSERT_TRUE(shell.settle("portal"));
    shell.decide = nullptr;
    EXPECT_EQ(shell.offered, std::vector<std::string>{refused});
    EXPECT_EQ(failed_of(shell.portal()), gone) << "a cancelled load is no failure";

    const std::size_t before = shell.server.reports("page", "portal").size();
    ASSERT_TRUE(pane_load_url(shell.portal(), page));
    ASSERT_TRUE(pump_until([&] { return shell.server.reports("page", "portal").size() > before; }));
    ASSERT_TRUE(shell.settle("portal"));
    EXPECT_EQ(document_of(shell.portal()), page);
    EXPECT_EQ(failed_of(shell.portal()), std::nullopt);
}

// Both panes share a web process: when it ends, each loads its last document
// again, on its own.
TEST(web_process, every_view_it_served_loads_again) {
    STARTED_SHELL(shell);
    const std::size_t portal_loads = shell.server.reports("page", "portal").size();
    const std::size_t foreign_loads = shell.server.reports("page", "page").size();
    const auto portal_document = document_of(shell.portal());
    const auto foreign_document = document_of(shell.foreign());
    ASSERT_TRUE(portal_document && foreign_document);
    webkit_web_view_terminate_web_process(shell.web_view("portal"));
    ASSERT_TRUE(pump_until([&] {
        return shell.server.reports("page", "portal").size() > portal_loads &&
               shell.server.reports("page", "page").size() > foreign_loads;
    }));
    ASSERT_TRUE(shell.settle("portal"));
    ASSERT_TRUE(shell.settle("foreign"));
    EXPECT_EQ(document_of(shell.portal()), portal_document);
    EXPECT_EQ(document_of(shell.foreign()), foreign_document);
    // The window's own view has a process of its own, which lives on.
    EXPECT_EQ(document_of(shell.main_view()), shell.local_page_url);
}

// A view whose process keeps ending (the test above ended it once) is not
// loaded for ever: the third end within a minute leaves the shell's page.
TEST(web_process, that_keeps_ending_leaves_a_page_saying_so) {
    STARTED_SHELL(shell);
    const std::string page = shell.server.origin("127.0.0.1") + "/portal.html";
    WebKitWebView* view = shell.web_view("portal");
    const std::size_t loads = shell.server.reports("page", "portal").size();
    webkit_web_view_terminate_web_process(view);
    ASSERT_TRUE(pump_until([&] { return shell.server.reports("page", "portal").size() > loads; }));
    ASSERT_TRUE(shell.settle("portal"));
    webkit_web_view_terminate_web_process(view);
    ASSERT_TRUE(pump_until([&] {
        const char* title = webkit_web_view_get_title(view);
        return title && std::string_view(title) == "This page stopped working";
    }));
    ASSERT_TRUE(shell.settle("portal"));
    EXPECT_EQ(document_of(shell.portal()), std::nullopt);
    EXPECT_EQ(failed_of(shell.portal()), page) << "the page it stands for";
    EXPECT_EQ(shell.server.reports("page", "portal").size(), loads + 1);

    // A load of the program's own brings the page back.
    ASSERT_TRUE(pane_load_url(shell.portal(), page));
    ASSERT_TRUE(pump_until([&] { return shell.server.reports("page", "portal").size() > loads + 1; }));
    ASSERT_TRUE(shell.settle("portal"));
    EXPECT_EQ(document_of(shell.portal()), page);
    EXPECT_EQ(failed_of(shell.portal()), std::nullopt);
}

// An exception out of the setup hook stops the start like an error it
// returns, rather than leaving a half-built application running.
TEST(start_road, a_setup_hook_that_throws_ends_the_program_with_101) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            DesktopApp app = app_create();
            ApplicationContext context;
            context.config.identifier = "com.example.gtk-driver-tests-start";
            WindowDefinition main;
            main.title = "Driver Test Start";
            context.config.windows = {main};
            app_set_setup_hook(app, [](DesktopApp& running) -> Status {
                // A program that ran on would end here, with another code.
                std::thread([running] {
                    std::this_thread::sleep_for(3s);
                    app_quit(running, 7);
                }).detach();
                throw std::runtime_error("boom");
            });
            ignore_error(app_run(app, std::move(context)));
        },
        ::testing::ExitedWithCode(101), "Failed to setup app: error encountered during setup hook: boom");
}

}  // namespace
}  // namespace gtk_tests
