#include <gtest/gtest.h>

#include <random>

#include "commands.hpp"
#include "page_scripts.hpp"
#include "workstation.hpp"

namespace velmorant {
namespace {

using shell::Json;
using testing::Workstation;

TEST(dispatch_command, names_are_matched_exactly) {
    Workstation ws;
    for (const char* name : {"Switch_portal", "switch_portal ", " switch_portal", "switch_portalx", "switch", ""}) {
        auto reply = ws.command(name, Json{{"portal", "pay"}});
        EXPECT_FALSE(reply.ok) << '"' << name << '"';
        EXPECT_NE(reply.payload.find("not found"), std::string::npos) << reply.payload;
    }
    EXPECT_EQ(ws.active(), "delivery");
    EXPECT_TRUE(ws.pane("delivery_view").visible);
}

TEST(dispatch_command, text_arguments_must_be_present_strings) {
    struct Case { std::optional<Json> args; bool ok; };
    const Case cases[] = {
        {Json::object(), false},          {Json{{"portal", nullptr}}, false}, {Json{{"portal", 2}}, false},
        {Json{{"portal", true}}, false},  {Json{{"portal", Json::array()}}, false},
        {Json{{"Portal", "pay"}}, false}, {std::nullopt, false},              {Json::array({"pay"}), false},
        {Json{{"portal", ""}}, true},     {Json{{"portal", "pay"}, {"extra", 1}}, true},
    };
    for (const auto& c : cases) {
        Workstation ws;
        auto reply = ws.command("switch_portal", c.args);
        EXPECT_EQ(reply.ok, c.ok) << (c.args ? c.args->dump() : "no args") << ": " << reply.payload;
        if (c.ok) {
            EXPECT_EQ(reply.payload, "null");
        } else {
            EXPECT_NE(reply.payload.find("portal"), std::string::npos) << reply.payload;
            EXPECT_NE(reply.payload.find("switch_portal"), std::string::npos) << reply.payload;
            EXPECT_EQ(ws.active(), "delivery") << "nothing switched";
        }
    }
}

TEST(dispatch_command, broadcast_auth_takes_its_arguments_in_order) {
    struct Case { Json args; std::string fails_on; };
    const Case cases[] = {
        {Json::object(), "token"},
        {Json{{"csrf", "c"}}, "token"},
        {Json{{"token", 5}, {"user", 1}, {"csrf", "c"}}, "token"},
        {Json{{"token", "t"}, {"csrf", "c"}}, "user"},
        {Json{{"token", "t"}, {"user", nullptr}}, "csrf"},
        {Json{{"token", "t"}, {"user", nullptr}, {"csrf", "c"}}, ""},
    };
    for (const auto& c : cases) {
        Workstation ws;
        auto reply = ws.command("broadcast_ecosystem_auth", c.args);
        if (c.fails_on.empty()) {
            EXPECT_TRUE(reply.ok) << reply.payload;
            EXPECT_EQ(ws.pane("pay_view").scripts.back(), auth_sync_script("t", Json(), "c"));
        } else {
            EXPECT_FALSE(reply.ok);
            EXPECT_NE(reply.payload.find("`" + c.fails_on + "`"), std::string::npos) << reply.payload;
            EXPECT_TRUE(ws.pane("pay_view").scripts.empty()) << "no script on a rejection";
        }
    }
}

TEST(dispatch_command, answers_of_every_command) {
    Workstation ws;
    struct Case { std::string name; Json args; std::string answer; };
    const Case cases[] = {
        {"get_app_version", Json{{"portal", "x"}}, "\"1.0.0\""},
        {"get_app_version", Json(), "\"1.0.0\""},
        {"is_maximized", Json::object(), "false"},
        {"is_fullscreen", Json::object(), "false"},
        {"start_drag", Json{{"portal", "admin"}}, "null"},
        {"reload_portal", Json{{"portal", ""}}, "null"},
        {"print_portal", Json{{"portal", "pay"}}, "null"},
        {"open_external", Json{{"portal", "pay"}}, "null"},
        {"open_url", Json{{"url", "mailto:a@b.c"}}, "null"},
        {"open_admin_product_edit", Json{{"targetUrl", "x"}}, "null"},
        {"insert_order", Json{{"text", "t"}}, "null"},
        {"broadcast_ecosystem_logout", Json(), "null"},
        {"minimize_window", Json(), "null"},
        {"maximize_window", Json(), "null"},
        {"toggle_fullscreen", Json(), "null"},
        {"is_maximized", Json(), "true"},   // after the maximize above
    };
    for (const auto& c : cases) {
        auto reply = ws.command(c.name, c.args);
        EXPECT_TRUE(reply.ok) << c.name << ": " << reply.payload;
        EXPECT_EQ(reply.payload, c.answer) << c.name;
    }
    auto clipboard = ws.command("read_clipboard");
    EXPECT_TRUE(clipboard.ok);
    EXPECT_TRUE(Json::parse(clipboard.payload).is_string());
    EXPECT_EQ(ws.command("close_window").payload, "null");
    EXPECT_EQ(ws.driver().quit_code(), 0);
}

// Whatever a page sends, every request is answered exactly once and the
// program keeps running.
TEST(dispatch_command, random_requests_are_each_answered_once) {
    Workstation ws;
    std::mt19937 random(20261215);
    std::vector<std::string> names(command_names.begin(), command_names.end());
    names.erase(std::remove(names.begin(), names.end(), "close_window"), names.end());
    names.erase(std::remove(names.begin(), names.end(), "read_clipboard"), names.end());
    for (const char* extra : {"", "x", "SWITCH_PORTAL", "shell:window/set_title", "shell:webview/print"}) {
        names.push_back(extra);
    }
    const std::vector<Json> values{nullptr, true, 0, -1.5, "", "pay", "\"'\\\n\u2028", Json::array({1, "a"}),
                                   Json::object({{"k", Json::object()}})};
    const std::vector<std::string> keys{"portal", "url", "targetUrl", "text", "token", "user", "csrf", "", "x"};
    for (int i = 0; i < 3000; ++i) {
        Json args = Json::object();
        const int count = static_cast<int>(random() % 5);
        for (int k = 0; k < count; ++k) args[keys[random() % keys.size()]] = values[random() % values.size()];
        const std::string& name = names[random() % names.size()];
        std::optional<Json> sent = random() % 7 == 0 ? std::optional<Json>(values[random() % values.size()])
                                                     : std::optional<Json>(args);
        auto reply = ws.command(name, sent);
        ASSERT_NE(reply.payload, "(no answer)") << name;
        if (reply.ok) {
            EXPECT_TRUE(Json::accept(reply.payload)) << reply.payload;
        }
    }
    for (const char* raw : {"", "{", "[]", "{\"name\":5}", "null", "{\"args\":{}}", "\"switch_portal\"", "{\"name\":\"\xff\"}"}) {
        auto reply = ws.driver().send_raw("main", raw);
        EXPECT_FALSE(reply.ok) << raw;
        EXPECT_NE(reply.payload, "(no answer)");
    }
    EXPECT_FALSE(ws.driver().quit_code().has_value());
}

}  // namespace
}  // namespace velmorant
