/*
 * Checks the built-in asset bundle against the files under VELMORANT_SOURCE_DIR/ui: exact-key
 * lookup, compressed storage, rejection of corrupt Brotli streams, the CSP hashes of the launcher
 * page, and the window icon's pixels. The expected values come from openssl, base64 and convert,
 * run through /bin/sh.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "context/context.hpp"
#include "shell/os.hpp"
#include "velmorant/assets.hpp"

namespace velmorant {
namespace {

std::string source_file(const std::string& relative) {
    // Binary mode keeps the bytes as they are on disk, so they compare exactly with the served
    // assets.
    std::ifstream in(std::string(VELMORANT_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// What a command prints, through the shell's own process runner.
std::string output_of(const std::string& script) {
    auto captured = shell::os_run_capture("/bin/sh", {"-c", script});
    EXPECT_TRUE(captured) << script;
    return captured ? captured->out : "";
}

class asset_bundle : public ::testing::Test {
protected:
    shell::ApplicationContext context = *build_application_context(generated::asset_bundle());
};

TEST_F(asset_bundle, serves_the_launcher_files_by_exact_key) {
    for (const char* file : {"index.html", "main.js", "style.css", "favicon.png", "app-icon.png", "velmorant-logo.png"}) {
        auto served = context.assets.get(std::string("/") + file);
        ASSERT_TRUE(served.has_value()) << file;
        EXPECT_EQ(*served, source_file(std::string("ui/") + file)) << file;
    }
    // Keys must match exactly, so a missing leading slash, a case change, a trailing space, the
    // bare root, the empty key and a path that climbs all miss.
    for (const char* missing : {"index.html", "/Index.html", "/index.html ", "/", "", "/../ui/index.html"}) {
        EXPECT_FALSE(context.assets.get(missing).has_value()) << '"' << missing << '"';
    }
    // Each stored entry must differ from its source file, which shows the bundle keeps the bytes
    // compressed and get decodes them.
    for (const auto& entry : context.assets.iterate()) {
        auto plain = source_file("ui" + std::string(entry.key));
        EXPECT_NE(std::string(reinterpret_cast<const char*>(entry.bytes.data()), entry.bytes.size()), plain)
            << entry.key << " is stored compressed";
    }
    EXPECT_TRUE(context.assets.bundle->page_hashes.empty());
}

TEST_F(asset_bundle, a_corrupt_stream_is_no_asset) {
    const std::uint8_t garbage[] = {0x1b, 0xff, 0x00, 0x12, 0x34};
    EXPECT_FALSE(shell::brotli_decode(garbage).has_value());
    auto whole = context.assets.bundle->find("/main.js");
    ASSERT_NE(whole, nullptr);
    // Half of a real stream must also fail, so a cut-off stream is rejected rather than decoded
    // into a prefix.
    EXPECT_FALSE(shell::brotli_decode(whole->bytes.first(whole->bytes.size() / 2)).has_value()) << "truncated";
}

TEST_F(asset_bundle, the_first_script_hash_is_that_of_main_js) {
    const auto hashes = context.assets.csp_hashes("/index.html");
    ASSERT_EQ(hashes.size(), 2u);
    const std::string expected =
        "'sha256-" +
        output_of("openssl dgst -sha256 -binary '" + std::string(VELMORANT_SOURCE_DIR) + "/ui/main.js' | base64 -w0") +
        "'";
    EXPECT_EQ(hashes[0].text, expected);
    // The length is 53 characters: 8 for the opening quote and sha256-, 44 base64 characters for
    // the 32 digest bytes, and 1 for the closing quote.
    EXPECT_EQ(hashes[0].text.size(), 53u);
    EXPECT_EQ(hashes[1].text.size(), 53u);
    EXPECT_NE(hashes[1].text, hashes[0].text);
    // Any other page also gets two hashes.
    EXPECT_EQ(context.assets.csp_hashes("/other.html").size(), 2u);
}

TEST_F(asset_bundle, the_window_icon_is_the_favicon_decoded) {
    const std::string rgba =
        output_of("/usr/bin/convert '" + std::string(VELMORANT_SOURCE_DIR) + "/ui/favicon.png' -depth 8 rgba:-");
    // 4096 bytes is 1024 pixels at four 8-bit channels each.
    ASSERT_EQ(rgba.size(), 4096u);
    const auto& icon = *context.default_window_icon;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(icon.rgba.data()), icon.rgba.size()), rgba);
}

}  // namespace
}  // namespace velmorant
