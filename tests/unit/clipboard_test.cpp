// read_clipboard over the headless shell's clipboard: what the page gets for
// what the clipboard holds, a failed read, and a read from a helper thread.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "clipboard.hpp"
#include "shell/os.hpp"
#include "workstation.hpp"

namespace velmorant {
namespace {

using testing::Workstation;

TEST(read_clipboard, answers_the_trimmed_text_or_nothing) {
    Workstation ws;
    struct Case { std::optional<std::string> held; std::string answer; };
    const Case cases[] = {
        {"  Order 01712345678\r\nRoad 5\n\n", "Order 01712345678\r\nRoad 5"},
        {"\xE3\x80\x80\xC2\xA0text\xE2\x80\xA9", "text"},
        {"bad \xC3\x28 bytes", ""},                   // invalid UTF-8
        {"\xED\xA0\x80", ""},                         // a surrogate
        {"\xC0\xAF", ""},                             // overlong
        {"\xF0\x9F\x93\xA6 box", "\xF0\x9F\x93\xA6 box"},
        {" \n\t ", ""},
        {std::nullopt, ""},                           // nothing on the clipboard
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held.value_or("(nothing)"));
        ws.driver().set_clipboard(c.held);
        EXPECT_EQ(read_clipboard(), c.answer);
        // The page command answers the same, as a JSON string.
        EXPECT_EQ(ws.command("read_clipboard").payload, shell::Json(c.answer).dump());
    }
}

TEST(read_clipboard, a_failed_read_answers_nothing) {
    Workstation ws;
    ws.driver().set_clipboard("Order 01712345678");
    ws.driver().fail("read_clipboard");
    EXPECT_EQ(read_clipboard(), "");
    const auto reply = ws.command("read_clipboard");
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.payload, "\"\"");
    ws.driver().heal("read_clipboard");
    EXPECT_EQ(read_clipboard(), "Order 01712345678");
}

// The driver reads on the main thread; a helper thread waits for its answer.
TEST(read_clipboard, from_a_helper_thread_is_read_on_the_main_thread) {
    Workstation ws;
    ws.driver().set_clipboard("Order 01712345678");
    ws.driver().clear_events();
    auto answer = std::async(std::launch::async, [] { return read_clipboard(); });
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        ws.driver().pump(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(answer.get(), "Order 01712345678");
    EXPECT_EQ(ws.ops({"read_clipboard"}), std::vector<std::string>{"read_clipboard "});
    // With the loop gone the helper gets an error, and the program "".
    ws.driver().fail("post");
    EXPECT_FALSE(std::async(std::launch::async, [] { return shell::os_read_clipboard_text(); }).get());
}

TEST(is_valid_utf8, boundaries) {
    EXPECT_TRUE(is_valid_utf8("\xF4\x8F\xBF\xBF"));    // U+10FFFF
    EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));   // above
    EXPECT_TRUE(is_valid_utf8("\xEE\x80\x80"));        // U+E000
    EXPECT_FALSE(is_valid_utf8("\xE2\x82"));            // truncated
    EXPECT_FALSE(is_valid_utf8("\x80"));
}

}  // namespace
}  // namespace velmorant
