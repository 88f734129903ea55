/*
 * Drives the command dispatcher through a headless Workstation. The tests check that names match
 * exactly, that string arguments must be present strings, that broadcast_ecosystem_auth checks its
 * keys in a fixed order, and that each name reaches its own body. They also check that oversized
 * messages are refused and that random requests are each answered once. Each case that changes
 * state builds its own Workstation, so one case's switch or script cannot leak into the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "commands.hpp"
#include "page_scripts.hpp"
#include "workstation.hpp"

namespace velmorant {
namespace {

using shell::Json;
using testing::Workstation;

// The rejection with which a request that went unanswered is settled when it
// ends.
bool unanswered(const shell::headless::Reply& reply) {
    // A request that its own end settles gets a rejection ending in this text, which tells it
    // apart from a real rejection.
    return !reply.ok && reply.payload.ends_with(" was not answered");
}

TEST(dispatch_command, names_are_matched_exactly) {
    Workstation ws;
    // A case change, padding, a suffix, a bare prefix and the empty name all miss, and none may
    // switch away from delivery.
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
    // A missing key, null, number, bool, array, miscased key, absent args or array payload each
    // fail. An empty string and extra keys pass, so extra keys are ignored and an empty name still
    // counts as a string.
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
            // The rejection must name both the missing argument and the command.
            EXPECT_NE(reply.payload.find("portal"), std::string::npos) << reply.payload;
            EXPECT_NE(reply.payload.find("switch_portal"), std::string::npos) << reply.payload;
            EXPECT_EQ(ws.active(), "delivery") << "nothing switched";
        }
    }
}

TEST(dispatch_command, broadcast_auth_takes_its_arguments_in_order) {
    struct Case { Json args; std::string fails_on; };
    // Keys are checked in the order token, user, csrf, so a case that lacks several fails on the
    // first of them, and a null user is accepted.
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
            // The null user reaches the script as a null Json value.
            EXPECT_EQ(ws.pane("pay_view").scripts.back(), auth_sync_script("t", Json(), "c"));
        } else {
            EXPECT_FALSE(reply.ok);
            EXPECT_NE(reply.payload.find("`" + c.fails_on + "`"), std::string::npos) << reply.payload;
            EXPECT_TRUE(ws.pane("pay_view").scripts.empty()) << "no script on a rejection";
        }
    }
}

// Each command runs its own body: the answer and what the body did to the
// views, the window or the opener, in a workstation of its own.
TEST(dispatch_command, every_command_runs_its_own_body) {
    // prepare runs on window `main` before events are cleared, so only the command's own effects
    // are checked; by default it does nothing.
    struct Case {
        std::string name;
        Json args;
        std::string answer;
        std::function<void(Workstation&)> check;
        std::function<void(const shell::DesktopWindow&)> prepare = [](const shell::DesktopWindow&) {};
    };
    // This gives the last script a view ran, or an empty string when it ran none.
    auto last_script = [](Workstation& ws, std::string_view view) {
        auto scripts = ws.pane(view).scripts;
        return scripts.empty() ? std::string() : scripts.back();
    };
    // A missing window reads as default state, so the checks fail instead of throwing.
    auto window = [](Workstation& ws) { return ws.driver().window("main").value_or(shell::headless::WindowState{}); };
    const Case cases[] = {
        {"switch_portal", Json{{"portal", "pay"}}, "null", [](Workstation& ws) {
             EXPECT_EQ(ws.active(), "pay");
             EXPECT_TRUE(ws.pane("pay_view").visible);
         }},
        {"reload_portal", Json{{"portal", "admin"}}, "null", [&](Workstation& ws) {
             // A reload script means the view was taken to hold its portal's own document, and
             // reloading never switches the active portal.
             EXPECT_EQ(last_script(ws, "admin_view"), reload_script);
             EXPECT_EQ(ws.active(), "delivery");
         }},
        {"print_portal", Json{{"portal", "pay"}}, "null", [](Workstation& ws) {
             // print_portal posts its task to the main thread, so the loop must pump before the
             // print is counted.
             ws.driver().pump();
             EXPECT_EQ(ws.pane("pay_view").prints, 1);
         }},
        {"open_external", Json{{"portal", "pay"}}, "null", [](Workstation& ws) {
             // open_external hands the portal's base URL to the opener.
             EXPECT_EQ(ws.driver().opened_urls(), std::vector<std::string>{std::string(pay_base_url().serialisation())});
         }},
        {"open_url", Json{{"url", " https://elsewhere.example/a "}}, "null", [](Workstation& ws) {
             // The spaces around the url argument are trimmed before opening.
             EXPECT_EQ(ws.driver().opened_urls(), std::vector<std::string>{"https://elsewhere.example/a"});
         }},
        {"open_admin_product_edit", Json{{"targetUrl", "x#7"}}, "null", [&](Workstation& ws) {
             EXPECT_EQ(last_script(ws, "admin_view"), product_edit_script("x#7"));
             EXPECT_EQ(ws.active(), "admin");
         }},
        {"insert_order", Json{{"text", "t"}}, "null", [&](Workstation& ws) {
             EXPECT_EQ(last_script(ws, "delivery_view"), auto_paste_script("t"));
         }},
        {"broadcast_ecosystem_auth", Json{{"token", "t"}, {"user", 1}, {"csrf", "c"}}, "null", [&](Workstation& ws) {
             // Every view gets the same auth script, with the user passed through as Json.
             for (const auto& row : portal_table) EXPECT_EQ(last_script(ws, row.view_label), auth_sync_script("t", Json(1), "c"));
         }},
        {"broadcast_ecosystem_logout", Json(), "null", [&](Workstation& ws) {
             for (const auto& row : portal_table) EXPECT_EQ(last_script(ws, row.view_label), logout_script);
         }},
        {"minimize_window", Json(), "null", [&](Workstation& ws) {
             EXPECT_TRUE(window(ws).minimized);
             EXPECT_FALSE(window(ws).maximized);
         }},
        {"maximize_window", Json(), "null", [&](Workstation& ws) {
             EXPECT_TRUE(window(ws).maximized);
             EXPECT_FALSE(window(ws).minimized);
         }},
        {"toggle_fullscreen", Json(), "null", [&](Workstation& ws) { EXPECT_TRUE(window(ws).fullscreen); }},
        // Each query reads its own state: the window is maximized, not full screen.
        {"is_maximized", Json::object(), "true", [](Workstation&) {}, [](const shell::DesktopWindow& w) { (void)shell::win_maximize(w); }},
        {"is_fullscreen", Json::object(), "false", [](Workstation&) {}, [](const shell::DesktopWindow& w) { (void)shell::win_maximize(w); }},
        {"is_fullscreen", Json::object(), "true", [](Workstation&) {}, [](const shell::DesktopWindow& w) { (void)shell::win_set_fullscreen(w, true); }},
        {"start_drag", Json{{"portal", "admin"}}, "null", [&](Workstation& ws) { EXPECT_EQ(window(ws).drags, 1); }},
        {"get_app_version", Json{{"portal", "x"}}, "\"1.0.0\"", [](Workstation&) {}},
        {"close_window", Json(), "null", [](Workstation& ws) { EXPECT_EQ(ws.driver().quit_code(), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workstation ws;
        // The window is named by the app and its label, so prepare acts on the same window the
        // command later reads.
        c.prepare(shell::DesktopWindow{ws.app(), "main"});
        ws.driver().clear_events();
        auto reply = ws.command(c.name, c.args);
        EXPECT_TRUE(reply.ok) << reply.payload;
        EXPECT_EQ(reply.payload, c.answer);
        c.check(ws);
        // Only close_window may set a quit code; every other command must leave the program
        // running.
        if (c.name != "close_window") {
            EXPECT_FALSE(ws.driver().quit_code().has_value());
        }
    }
    // The clipboard's answer is a text of its own (whatever the clipboard holds).
    Workstation ws;
    // The answer depends on what the clipboard holds, so only its form is checked: a JSON string
    // that is not the version answer.
    auto clipboard = ws.command("read_clipboard");
    EXPECT_TRUE(clipboard.ok);
    EXPECT_TRUE(Json::parse(clipboard.payload).is_string());
    EXPECT_NE(clipboard.payload, "\"1.0.0\"");
}

// A message over 1 MiB is refused unread, even from the launcher page; a
// portal page's refusal shows only the start of the name it chose.
TEST(bridge_request, refuses_long_messages_unread_and_echoes_a_short_name) {
    Workstation ws;
    // 1 MiB is 1048576 bytes, and message_of pads the args so the whole message is exactly that
    // many bytes.
    const std::size_t limit = std::size_t(1) << 20;
    const auto message_of = [](std::size_t bytes) {
        const std::string head = R"({"name":"get_app_version","args":{"pad":")";
        const std::string tail = R"("}})";
        // At the limit the pad is 1048576 minus the 41-byte head and the 3-byte tail, which is
        // 1048532 'p' characters.
        return head + std::string(bytes - head.size() - tail.size(), 'p') + tail;
    };
    auto at_limit = ws.driver().send_raw("main", message_of(limit));
    EXPECT_TRUE(at_limit.ok) << at_limit.payload;
    EXPECT_EQ(at_limit.payload, "\"1.0.0\"");
    // One byte over the limit is refused unread, so get_app_version never runs.
    auto over = ws.driver().send_raw("main", message_of(limit + 1));
    EXPECT_FALSE(over.ok);
    EXPECT_TRUE(over.payload.starts_with("Request refused")) << over.payload;

    // A portal view that sends an unknown name of 500000 characters is refused by the ACL, and the
    // echo keeps only the first 64 characters plus an ellipsis.
    auto refused = ws.driver().send("delivery_view", std::string(500000, 'n'), Json::object());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.payload, "Command " + std::string(64, 'n') + "\u2026 not allowed by ACL");
}

// Whatever a page sends, every request is answered exactly once and the
// program keeps running.
TEST(dispatch_command, random_requests_are_each_answered_once) {
    Workstation ws;
    // The fixed seed keeps the 3000 requests the same on every run.
    std::mt19937 random(20261215);
    std::vector<std::string> names(command_names.begin(), command_names.end());
    // close_window is dropped because it quits the program, which the final check forbids;
    // read_clipboard is dropped as well.
    names.erase(std::remove(names.begin(), names.end(), "close_window"), names.end());
    names.erase(std::remove(names.begin(), names.end(), "read_clipboard"), names.end());
    // These are names the dispatcher must refuse, including ones shaped like shell built-in
    // commands.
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
        // About one request in seven sends a bare value instead of an args object.
        std::optional<Json> sent = random() % 7 == 0 ? std::optional<Json>(values[random() % values.size()])
                                                     : std::optional<Json>(args);
        auto reply = ws.command(name, sent);
        // This is the driver's text for a request that got no reply at all.
        ASSERT_NE(reply.payload, "(no answer)") << name;
        // The request's own end answers one that nobody answered: that is
        // no answer either.
        ASSERT_FALSE(unanswered(reply)) << name << ": " << reply.payload;
        if (reply.ok) {
            EXPECT_TRUE(Json::accept(reply.payload)) << reply.payload;
        }
    }
    // The raw messages are empty text, an unclosed object, an array, a non-string name, null, a
    // missing name, a bare string and invalid UTF-8; each must be rejected with a real answer.
    for (const char* raw : {"", "{", "[]", "{\"name\":5}", "null", "{\"args\":{}}", "\"switch_portal\"", "{\"name\":\"\xff\"}"}) {
        auto reply = ws.driver().send_raw("main", raw);
        EXPECT_FALSE(reply.ok) << raw;
        EXPECT_NE(reply.payload, "(no answer)");
        EXPECT_FALSE(unanswered(reply)) << raw;
    }
    // After all these requests, no command may have quit the program.
    EXPECT_FALSE(ws.driver().quit_code().has_value());
}

}  // namespace
}  // namespace velmorant
