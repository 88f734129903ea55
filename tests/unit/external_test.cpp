#include <gtest/gtest.h>

#include <chrono>

#include "external.hpp"
#include "portal_model.hpp"
#include "workstation.hpp"

namespace velmorant {
namespace {

using testing::Workstation;

TEST(open_external, chooses_the_base_url_like_the_view_label) {
    Workstation ws;
    for (const char* portal : {"pay", "admin", "", "Admin", "delivery", "shop"}) open_external(portal);
    const std::string pay(pay_base_url().serialisation());
    const std::string admin(admin_base_url().serialisation());
    const std::string delivery(delivery_base_url().serialisation());
    EXPECT_EQ(ws.driver().opened_urls(), (std::vector<std::string>{pay, admin, delivery, delivery, delivery, delivery}));
}

TEST(open_url, opens_only_absolute_web_urls_trimmed) {
    struct Case { std::string text; std::string opened; };
    const Case cases[] = {
        {"  https://example.org/a?b=1  ", "https://example.org/a?b=1"},
        {"\t\n\r https://example.org/\xC2\xA0", "https://example.org/"},               // U+00A0
        {"\xE3\x80\x80http://example.org\xE2\x80\xA8", "http://example.org/"},        // U+3000, U+2028
        {"https://example.org/a b\"c", "https://example.org/a%20b%22c"},
        {"HTTPS://EXAMPLE.ORG/X", "https://example.org/X"},
        {"", ""}, {" \t\xC2\x85 ", ""},
        {"mailto:a@example.org", ""}, {"tel:+8801712345678", ""}, {"file:///etc/passwd", ""},
        {"/etc/passwd", ""}, {"xterm", ""}, {"javascript:alert(1)", ""}, {"about:blank", ""},
        {"data:text/html,hi", ""},
    };
    for (const auto& c : cases) {
        Workstation ws;
        open_url(ws.app(), c.text);
        auto opened = ws.driver().opened_urls();
        if (c.opened.empty()) {
            EXPECT_TRUE(opened.empty()) << '"' << c.text << '"';
        } else {
            EXPECT_EQ(opened, std::vector<std::string>{c.opened}) << '"' << c.text << '"';
        }
    }
}

// A clock that stands still until the test moves it.
struct FakeClock {
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    void at(int ms) { now = start + std::chrono::milliseconds(ms); }
    std::chrono::steady_clock::time_point start = now;
};

void use(Workstation& ws, FakeClock& clock) {
    auto limit = shell::app_find_state<LaunchLimit>(ws.app());
    ASSERT_NE(limit, nullptr);
    limit->set_clock([&clock] { return clock.now; });
}

// The standard error is captured until the end of the scope (an early
// return of a failed assertion included).
struct CapturedStderr {
    CapturedStderr() { ::testing::internal::CaptureStderr(); }
    ~CapturedStderr() { if (!taken) ::testing::internal::GetCapturedStderr(); }
    std::string take() {
        taken = true;
        return ::testing::internal::GetCapturedStderr();
    }
    bool taken = false;
};

std::size_t lines_of(const std::string& log, std::string_view line) {
    std::size_t count = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + line.size())) ++count;
    return count;
}

// At most three launches within any two seconds, both ends included; a
// dropped launch takes no place, and each burst of drops is logged once.
TEST(open_url, launches_at_most_three_within_any_two_seconds) {
    Workstation ws;
    FakeClock clock;
    use(ws, clock);
    struct Step { int at_ms; bool opens; };
    const Step steps[] = {
        {0, true}, {500, true}, {1000, true},
        {1000, false}, {1500, false},
        {2000, false},   // the first is exactly 2 s ago: still within
        {2001, true},    // now it is not
        {2100, false},   // the one at 500 still is: a second burst
        {2501, true}, {3001, true}, {3002, false},
    };
    CapturedStderr log;
    std::size_t expected = 0;
    int n = 0;
    for (const Step& step : steps) {
        clock.at(step.at_ms);
        const std::string url = "https://example.org/" + std::to_string(++n);
        open_url(ws.app(), url);
        if (step.opens) ++expected;
        EXPECT_EQ(ws.driver().opened_urls().size(), expected) << "at " << step.at_ms << " ms";
        EXPECT_EQ(ws.driver().opened_urls().back() == url, step.opens) << "at " << step.at_ms << " ms";
    }
    EXPECT_EQ(lines_of(log.take(), flood_log_line), 3u) << "one line per burst";
}

// Every road of a page counts against one budget: a foreign link (a new
// window's request takes the same road), the action scheme's open-url and
// the open_url command. What would reach no opener takes no place, and the
// user's own button neither counts nor is held back.
TEST(open_url, every_road_of_a_page_shares_the_limit_but_not_the_users_button) {
    Workstation ws;
    FakeClock clock;
    use(ws, clock);
    const auto opened = [&ws] { return ws.driver().opened_urls().size(); };
    const auto link = [&ws](std::string_view target) { EXPECT_FALSE(ws.driver().navigate("delivery_view", target)); };
    const auto action = [&link](std::string_view target) {
        link("velmorant-action://open-url?url=" + std::string(target));
    };
    const auto command = [&ws](std::string_view target) {
        EXPECT_TRUE(ws.command("open_url", shell::Json{{"url", std::string(target)}}).ok);
    };

    open_external("pay");
    open_external("admin");
    link("mailto:shop@example.org");
    action("javascript%3Aalert(1)");
    EXPECT_EQ(opened(), 2u);

    CapturedStderr log;
    link("https://a.example/");
    action("https%3A%2F%2Fb.example%2F");
    command("https://c.example/");
    EXPECT_EQ(opened(), 5u) << "the two of the button took no place";
    link("https://d.example/");
    action("https%3A%2F%2Fe.example%2F");
    command("https://f.example/");
    EXPECT_EQ(opened(), 5u);
    open_external("delivery");
    EXPECT_EQ(opened(), 6u);
    EXPECT_EQ(ws.driver().opened_urls().back(), delivery_base_url().serialisation());
    EXPECT_EQ(lines_of(log.take(), flood_log_line), 1u);

    clock.at(2001);
    link("https://g.example/");
    EXPECT_EQ(ws.driver().opened_urls().back(), "https://g.example/");
}

TEST(trim_unicode_whitespace, keeps_inner_space_and_invalid_bytes) {
    EXPECT_EQ(trim_unicode_whitespace("\xE2\x80\x8A a \xE2\x80\xAF b\xE2\x81\x9F"), "a \xE2\x80\xAF b");
    EXPECT_EQ(trim_unicode_whitespace("\xFF x \xFF"), "\xFF x \xFF");
    EXPECT_EQ(trim_unicode_whitespace("\xE2\x80\x8B"), "\xE2\x80\x8B") << "U+200B is not White_Space";
}

}  // namespace
}  // namespace velmorant
