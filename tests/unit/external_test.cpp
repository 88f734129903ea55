#include <gtest/gtest.h>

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
        open_url(c.text);
        auto opened = ws.driver().opened_urls();
        if (c.opened.empty()) {
            EXPECT_TRUE(opened.empty()) << '"' << c.text << '"';
        } else {
            EXPECT_EQ(opened, std::vector<std::string>{c.opened}) << '"' << c.text << '"';
        }
    }
}

TEST(trim_unicode_whitespace, keeps_inner_space_and_invalid_bytes) {
    EXPECT_EQ(trim_unicode_whitespace("\xE2\x80\x8A a \xE2\x80\xAF b\xE2\x81\x9F"), "a \xE2\x80\xAF b");
    EXPECT_EQ(trim_unicode_whitespace("\xFF x \xFF"), "\xFF x \xFF");
    EXPECT_EQ(trim_unicode_whitespace("\xE2\x80\x8B"), "\xE2\x80\x8B") << "U+200B is not White_Space";
}

}  // namespace
}  // namespace velmorant
