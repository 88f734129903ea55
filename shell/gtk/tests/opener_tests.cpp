// The desktop's URL opener: a fake default browser (a desktop entry in the
// tests' own XDG data folder) records each argument it is started with.
#include "fixture.hpp"

#include <fstream>

namespace gtk_tests {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> opened() {
    std::vector<std::string> lines;
    std::ifstream file(std::getenv("GTK_DRIVER_TESTS_OPENED"));
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

TEST(url_opener, hands_each_url_whole_to_the_default_browser) {
    STARTED_SHELL(shell);
    // Characters a command interpreter would act on arrive as they are.
    const std::string urls[] = {
        "https://example.test/a/b?x=1&y=two%20words#frag",
        "http://example.test/p;a=1?q=$HOME&r=a|b&s=(x)*&t=`id`&u=\"q\"#f",
    };
    const std::size_t before = opened().size();
    for (std::size_t i = 0; i < std::size(urls); ++i) {
        SCOPED_TRACE(urls[i]);
        ASSERT_TRUE(shell.core().driver->open_url(urls[i]));
        ASSERT_TRUE(pump_until([&] { return opened().size() >= before + i + 1; }, 10s));
        EXPECT_EQ(opened()[before + i], urls[i]);
    }
}

TEST(url_opener, fails_for_a_scheme_nobody_handles) {
    STARTED_SHELL(shell);
    auto opened = shell.core().driver->open_url("no-handler-for-this-scheme:x");
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().text.find("no-handler-for-this-scheme:x"), std::string::npos);
}

}  // namespace
}  // namespace gtk_tests
