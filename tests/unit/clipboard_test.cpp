#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "clipboard.hpp"

namespace velmorant {
namespace {

namespace fs = std::filesystem;

// Puts a fake clipboard tool first on PATH for the test's duration.
class FakeClipboard : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velmorant-clip-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
        fs::remove_all(dir_);
    }
    // The tool writes `bytes` to standard output, then exits with `status`.
    void tool(const std::string& bytes, int status, const std::string& err = "") {
        std::ofstream(dir_ / "payload", std::ios::binary) << bytes;
        const fs::path script = dir_ / clipboard_reader().program;
        std::ofstream(script) << "#!/bin/sh\ncat '" << (dir_ / "payload").string() << "'\n"
                              << "printf '%s' '" << err << "' >&2\nexit " << status << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    fs::path dir_;
    std::string old_path_;
};

TEST_F(FakeClipboard, answers_the_trimmed_text_or_nothing) {
    struct Case { std::string out; int status; std::string answer; };
    const Case cases[] = {
        {"  Order 01712345678\r\nRoad 5\n\n", 0, "Order 01712345678\r\nRoad 5"},
        {"\xE3\x80\x80\xC2\xA0text\xE2\x80\xA9", 0, "text"},
        {"partial output", 1, "partial output"},      // exit status is not looked at
        {"bad \xC3\x28 bytes", 0, ""},                // invalid UTF-8
        {"\xED\xA0\x80", 0, ""},                      // a surrogate
        {"\xC0\xAF", 0, ""},                          // overlong
        {"", 1, ""},
        {"\xF0\x9F\x93\xA6 box", 0, "\xF0\x9F\x93\xA6 box"},
    };
    for (const auto& c : cases) {
        tool(c.out, c.status, "some error text");
        EXPECT_EQ(read_clipboard(), c.answer) << '"' << c.out << '"';
    }
}

TEST_F(FakeClipboard, a_large_output_on_both_pipes_is_read_whole) {
    std::string big(300000, 'x');
    big += " 01712345678";
    tool(big, 0, std::string(5000, 'e'));
    EXPECT_EQ(read_clipboard().size(), big.size());
}

TEST_F(FakeClipboard, a_missing_tool_answers_nothing) {
    ::setenv("PATH", dir_.c_str(), 1);   // holds no tool
    EXPECT_EQ(read_clipboard(), "");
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
