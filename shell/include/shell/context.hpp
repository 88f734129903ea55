// The records through which a program hands its compiled-in data to the
// shell: configuration, window definitions, package description, embedded
// assets, icons, the access authority and the page API scripts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/error.hpp"
#include "shell/json.hpp"

namespace shell {

// ---- embedded assets -------------------------------------------------------

enum class HashKind { script, style };

// A content-security source expression: "'sha256-" + 44 Base64 chars + "'".
struct ScriptHash {
    HashKind kind = HashKind::script;
    std::string_view text;
};

struct AssetEntry {
    std::string_view key;                   // "/" + path inside the front-end folder
    std::span<const std::uint8_t> bytes;    // one Brotli stream (RFC 7932)
};

struct AssetBundle {
    std::span<const AssetEntry> entries;                       // exact-key lookups
    std::vector<ScriptHash> global_hashes;
    std::map<std::string, std::vector<ScriptHash>> page_hashes;  // by HTML key

    // The entry stored under exactly `key`, or nothing.
    const AssetEntry* find(std::string_view key) const noexcept;
};

// The shell's view of the bundle: get (decompressed), iterate (compressed),
// and the content-security hashes of a page.
struct AssetProvider {
    std::unique_ptr<AssetBundle> bundle;

    void setup() const noexcept {}
    // The decompressed bytes under exactly `key`; nothing when no entry has
    // that key or its stream does not decode.
    std::optional<std::string> get(std::string_view key) const;
    std::span<const AssetEntry> iterate() const noexcept;
    std::vector<ScriptHash> csp_hashes(std::string_view page_key) const;
};

// Decodes one whole Brotli stream; an error for a corrupt or truncated one.
Result<std::string> brotli_decode(std::span<const std::uint8_t> bytes);

// ---- configuration ---------------------------------------------------------

struct WindowDefinition {
    std::string label = "main";
    std::string url = "index.html";          // a path inside the assets, or an absolute URL
    std::string title = "Shell";
    double width = 800;
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    std::optional<double> x;
    std::optional<double> y;
    bool center = false;
    bool decorations = true;
    bool create = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool focus = true;
    bool visible = true;
    bool fullscreen = false;
    bool maximized = false;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    bool incognito = false;
    bool devtools = false;
};

struct CspPolicy {
    std::string text;
};

struct AppConfiguration {
    std::optional<std::string> product_name;
    std::optional<std::string> version;
    std::string identifier;
    std::vector<WindowDefinition> windows;
    bool global_page_api = false;
    std::optional<CspPolicy> csp;
    std::optional<CspPolicy> dev_csp;
    bool freeze_prototype = false;
    bool disable_csp_additions = false;
    bool asset_protocol_enabled = false;
    std::vector<std::string> asset_protocol_paths;
    bool isolation_pattern = false;          // false: the plain pattern
    std::string frontend_dist;               // relative to the configuration's folder
    std::vector<std::string> bundle_icons;
    std::map<std::string, Json> plugins;
};

// Semantic Versioning 2.0.0.
struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;
    std::vector<std::string> build;

    std::string text() const;
};

// Parses "MAJOR.MINOR.PATCH[-pre][+build]" exactly as Semantic Versioning
// 2.0.0 allows it (no leading zeros, no empty identifiers, no "v").
Result<SemVer> semver_parse(std::string_view text);

struct PackageDescription {
    std::string name;
    SemVer version;
    std::string_view authors;
    std::string_view description;
    std::string_view crate_name;
};

struct RgbaImage {
    std::span<const std::uint8_t> rgba;   // 4 bytes per pixel, rows top to bottom
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// ---- access authority ------------------------------------------------------

struct GrantRule {
    std::string identifier;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    std::optional<std::string> description;
    std::optional<std::vector<Json>> scope_allow;
    std::optional<std::vector<Json>> scope_deny;
    std::optional<std::vector<std::string>> platforms;
    std::optional<std::uint64_t> version;
};

struct GrantSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> members;   // in listed order
};

struct PluginGrantManifest {
    std::optional<GrantSet> default_set;
    std::map<std::string, GrantRule> rules;
    std::map<std::string, GrantSet> sets;
    std::optional<Json> value;
};

using GrantCatalogue = std::map<std::string, PluginGrantManifest>;

enum class OriginKind { local, remote };

struct CommandGrant {
    OriginKind origin = OriginKind::local;
    std::string remote_url_pattern;           // remote grants only
    std::vector<std::string> window_patterns;
    std::vector<std::string> webview_patterns;
    std::optional<std::uint64_t> scope_id;
};

struct GrantScope {
    std::vector<Json> allow;
    std::vector<Json> deny;
};

struct AccessTable {
    std::map<std::string, std::vector<CommandGrant>> allowed;
    std::map<std::string, std::vector<CommandGrant>> denied;
    std::map<std::uint64_t, GrantScope> scopes;
    std::map<std::string, GrantScope> global_scopes;
};

struct AccessAuthority {
    GrantCatalogue catalogue;
    AccessTable table;
    bool own_command_manifest = false;
};

// A label pattern: "*" matches any run of characters, "?" one; everything else
// literally. An empty pattern matches nothing.
Result<std::string> label_pattern_parse(std::string_view pattern);
bool label_pattern_matches(std::string_view pattern, std::string_view label) noexcept;

// ---- the context -----------------------------------------------------------

struct ApplicationContext {
    AppConfiguration config;
    PackageDescription package;
    std::string build_dir;
    std::optional<std::span<const std::uint8_t>> app_icon;
    std::optional<RgbaImage> default_window_icon;
    std::optional<RgbaImage> tray_icon;
    AccessAuthority authority;
    AssetProvider assets;
    std::vector<std::string_view> page_api_scripts;
};

}  // namespace shell
