// The compiled-in application context as the builder hands it to the shell.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "context/configuration.hpp"
#include "context/context.hpp"
#include "shell/builtin.hpp"
#include "velmorant/assets.hpp"

namespace {

// The entry's content is never inspected; the table exists so that its address can be compared
// after building.
constexpr std::uint8_t fake_bytes[] = {0x0b, 0x02, 0x80, 0x68, 0x69, 0x03};
const std::array<shell::AssetEntry, 1> fake_entries = {{{"/index.html", fake_bytes}}};

// SetUp runs before every TEST_F body, so each test gets a freshly built context and sees no other
// test's changes.
class application_context : public ::testing::Test {
protected:
    void SetUp() override {
        shell::AssetBundle bundle;
        bundle.entries = fake_entries;
        // Two script hashes go in so that boxes_the_received_bundle can see the count arrive as 2.
        bundle.global_hashes = {{shell::HashKind::script, "'sha256-a'"}, {shell::HashKind::script, "'sha256-b'"}};
        // The bundle is moved in, and the context's asset side is then read through
        // context.assets.bundle.
        auto built = velmorant::build_application_context(std::move(bundle));
        // An ASSERT in SetUp stops the test before its body when building fails, and prints the
        // builder's error text.
        ASSERT_TRUE(built.has_value()) << built.error().text;
        context = std::move(*built);
    }
    shell::ApplicationContext context;
};

TEST_F(application_context, carries_the_identity_and_settings) {
    const shell::AppConfiguration& config = context.config;
    EXPECT_EQ(config.product_name, "Velmorant");
    EXPECT_EQ(config.version, "1.0.0");
    EXPECT_EQ(config.identifier, "com.velmorant.ecosystem");
    EXPECT_TRUE(config.global_page_api);
    EXPECT_FALSE(config.csp.has_value());
    EXPECT_FALSE(config.dev_csp.has_value());
    EXPECT_FALSE(config.freeze_prototype);
    EXPECT_FALSE(config.disable_csp_additions);
    EXPECT_FALSE(config.asset_protocol_enabled);
    EXPECT_TRUE(config.asset_protocol_paths.empty());
    EXPECT_FALSE(config.isolation_pattern);
    EXPECT_EQ(config.frontend_dist, "../ui");
    EXPECT_EQ(config.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                             "icons/128x128@2x.png", "icons/icon.ico"}));
    EXPECT_TRUE(config.plugins.empty());
}

TEST_F(application_context, declares_the_frameless_main_window) {
    ASSERT_EQ(context.config.windows.size(), 1u);
    const shell::WindowDefinition& main = context.config.windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.title, "Velmorant Ecosystem Workstation");
    EXPECT_EQ(main.width, 1440);
    EXPECT_EQ(main.height, 900);
    EXPECT_EQ(main.min_width, 900);
    EXPECT_EQ(main.min_height, 600);
    // Each of the four is tested for truth, so the check passes only when all of them convert to
    // false.
    EXPECT_FALSE(main.max_width || main.max_height || main.x || main.y);
    EXPECT_TRUE(main.center);
    EXPECT_FALSE(main.decorations);
    // The rest stays at the shell's defaults.
    EXPECT_TRUE(main.create && main.resizable && main.maximizable && main.minimizable && main.closable &&
                main.focus && main.visible);
    EXPECT_FALSE(main.fullscreen || main.maximized || main.transparent || main.always_on_top ||
                 main.always_on_bottom || main.skip_taskbar || main.incognito);
}

TEST_F(application_context, describes_the_package_with_the_same_version) {
    const shell::PackageDescription& package = context.package;
    // The package name is the configured product name, so the two cannot drift apart.
    EXPECT_EQ(package.name, *context.config.product_name);
    EXPECT_EQ(package.version.major, 1u);
    EXPECT_EQ(package.version.minor, 0u);
    EXPECT_EQ(package.version.patch, 0u);
    EXPECT_TRUE(package.version.pre_release.empty());
    EXPECT_TRUE(package.version.build.empty());
    // text() must give back the configured version string exactly: major 1, minor 0 and patch 0
    // with no suffixes print as "1.0.0".
    EXPECT_EQ(package.version.text(), *context.config.version);
    EXPECT_EQ(package.authors, "Velmorant Team");
    EXPECT_EQ(package.description, "Velmorant Ecosystem Workstation for Windows");
    EXPECT_EQ(package.crate_name, "velmorant-windows-app");
}

TEST_F(application_context, refers_to_the_constant_icon_and_script_without_copying) {
    ASSERT_TRUE(context.default_window_icon.has_value());
    EXPECT_EQ(context.default_window_icon->width, 32u);
    EXPECT_EQ(context.default_window_icon->height, 32u);
    // 32 × 32 pixels at 4 bytes each gives 4096 bytes.
    EXPECT_EQ(context.default_window_icon->rgba.size(), 4096u);
    // Equal addresses prove that the icon refers to the generated constant array instead of
    // holding its own copy.
    EXPECT_EQ(context.default_window_icon->rgba.data(), velmorant::generated::default_window_icon_rgba);
    EXPECT_FALSE(context.app_icon.has_value());
    EXPECT_FALSE(context.tray_icon.has_value());

    ASSERT_EQ(context.page_api_scripts.size(), 1u);
    // The same address and size show that the single page script is a view of the shell's built-in
    // text.
    EXPECT_EQ(context.page_api_scripts[0].data(), shell::page_api_script().data());
    EXPECT_EQ(context.page_api_scripts[0].size(), shell::page_api_script().size());
}

TEST_F(application_context, boxes_the_received_bundle) {
    ASSERT_NE(context.assets.bundle, nullptr);
    // The entries are a view of fake_entries: their data pointer is the test table's own.
    EXPECT_EQ(context.assets.bundle->entries.data(), fake_entries.data());
    EXPECT_EQ(context.assets.bundle->entries.size(), 1u);
    EXPECT_EQ(context.assets.bundle->global_hashes.size(), 2u);
}

TEST_F(application_context, holds_the_authority_without_an_own_command_manifest) {
    EXPECT_FALSE(context.authority.own_command_manifest);
    // The counts pin the compiled-in catalogue and tables, so any change to them shows up here.
    EXPECT_EQ(context.authority.catalogue.size(), 10u);
    EXPECT_EQ(context.authority.table.allowed.size(), 97u);
    EXPECT_EQ(context.authority.table.scopes.size(), 93u);
}

TEST_F(application_context, build_dir_is_the_configuration_folder_beside_the_front_end) {
    std::filesystem::path dir(context.build_dir);
    // The path must be absolute, and the front end's index.html must exist relative to it, so the
    // test passes only where that folder actually exists on disk.
    EXPECT_TRUE(dir.is_absolute()) << context.build_dir;
    EXPECT_TRUE(std::filesystem::exists(dir / context.config.frontend_dist / "index.html")) << context.build_dir;
}

TEST(package_description, fails_on_a_version_that_does_not_parse) {
    // A missing patch part and a leading "v" both fail, while the pre-release case shows that
    // suffixes survive parsing and printing.
    EXPECT_FALSE(velmorant::package_description("1.0").has_value());
    EXPECT_FALSE(velmorant::package_description("v1.0.0").has_value());
    auto package = velmorant::package_description("2.1.0-rc.1");
    ASSERT_TRUE(package.has_value());
    EXPECT_EQ(package->version.text(), "2.1.0-rc.1");
}

}  // namespace
