/*
 * Supplies the compiled-in configuration. `main_window_definition` describes the single window,
 * and `app_configuration` wraps it with the identity, front-end folder and icon list.
 * `package_description` builds the package record and is the only step that can fail: it fails
 * when the version text does not parse as a semantic version.
 */
#include "configuration.hpp"

#include <string>

namespace velmorant {
namespace {

constexpr std::string_view main_window_label = "main";
constexpr std::string_view main_window_start_page = "index.html";
constexpr std::string_view main_window_title = "Velmorant Ecosystem Workstation";

// Relative to the folder that holds this configuration.
constexpr std::string_view frontend_folder = "../ui";
// Copied in this order into `config.bundle_icons` by `app_configuration`.
constexpr std::string_view bundle_icons[] = {
    "icons/32x32.png",
    "icons/128x128.png",
    "icons/128x128@2x.png",
    "icons/icon.ico",
};

constexpr std::string_view package_authors = "Velmorant Team";
constexpr std::string_view package_text = "Velmorant Ecosystem Workstation for Windows";
constexpr std::string_view package_name = "velmorant-windows-app";

}  // namespace

shell::WindowDefinition main_window_definition() {
    shell::WindowDefinition window;
    window.label = main_window_label;
    window.url = main_window_start_page;
    window.title = main_window_title;
    // Opens at 1440×900 and cannot be resized below 900×600.
    window.width = 1440;
    window.height = 900;
    window.min_width = 900;
    window.min_height = 600;
    window.center = true;
    // The launcher page's bar takes the place of the system title bar.
    window.decorations = false;
    return window;
}

shell::AppConfiguration app_configuration() {
    shell::AppConfiguration config;
    // The header's string_view constants are copied into owned strings.
    config.product_name = std::string(product_name);
    config.version = std::string(app_version_text);
    config.identifier = app_identifier;
    config.windows.push_back(main_window_definition());
    config.frontend_dist = frontend_folder;
    for (std::string_view icon : bundle_icons) config.bundle_icons.emplace_back(icon);
    // Every page gets the page bridge; no content-security policy is added to
    // served pages; no plug-ins.
    config.global_page_api = true;
    return config;
}

shell::Result<shell::PackageDescription> package_description(std::string_view version_text) {
    shell::PackageDescription package;
    package.name = product_name;
    // When the text does not parse, the error is returned and the partly filled package is
    // dropped. For example, "1.0.0" from the header parses.
    auto version = shell::semver_parse(version_text);
    if (!version) return std::unexpected(version.error());
    package.version = std::move(*version);
    package.authors = package_authors;
    package.description = package_text;
    package.crate_name = package_name;
    return package;
}

}  // namespace velmorant
