// The shell's built-in operation families and the permission catalogue over
// them.
//
// Every operation has one allow rule and one deny rule. Each family has a
// default set: the window, webview and app families list their read-only
// queries (with the internal toggles and the app's listeners), every other
// family all of its operations. The core entry gathers the nine family
// default sets. The order of a default set's
// members is part of the contract: a program numbers its grant scopes by the
// position of each operation in the walk of the core default set.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "shell/builtin.hpp"

namespace shell {
namespace {

// Catalogue keys: the core entry is "shell", a family's entry "shell:<family>",
// and the core set's members "shell:<family>:default".
constexpr std::string_view core_entry_key = "shell";
// Catalogue keys are built with this separator: "shell" + ':' + family gives a family's entry key,
// and that key + ':' + "default" gives a core-set member. referenced_set splits a member at its
// last separator, so a set name must not contain one.
constexpr char key_separator = ':';
constexpr std::string_view default_set_name = "default";
constexpr std::string_view allow_word = "allow";
constexpr std::string_view deny_word = "deny";

// Since operation_prefix is "shell:", a family's entry key such as "shell:window" starts with the
// prefix, and core_default_operations strips the prefix to get "window" back. If the two
// disagreed, that function would skip every family or cut its name wrongly.
static_assert(operation_prefix.size() == core_entry_key.size() + 1 &&
                  operation_prefix.starts_with(core_entry_key) &&
                  operation_prefix.back() == key_separator,
              "a family's entry key must be the operation prefix followed by its name");

// ---- path ------------------------------------------------------------------

constexpr std::array<std::string_view, 8> path_operations = {
    "resolve_directory", "resolve", "normalize", "join",
    "dirname",           "extname", "basename",  "is_absolute",
};
// The default set is the whole operation list, so every path operation is allowed by default, in
// the list's order.
constexpr auto path_defaults = path_operations;

// ---- event -----------------------------------------------------------------

constexpr std::array<std::string_view, 4> event_operations = {
    "listen",
    "unlisten",
    "emit",
    "emit_to",
};
// Every event operation is in the default set, so listen, unlisten, emit and emit_to are all
// allowed by default.
constexpr auto event_defaults = event_operations;

// ---- window ----------------------------------------------------------------

// The read-only queries first, then everything that changes a window.
constexpr std::array<std::string_view, 78> window_operations = {
    // queries
    "get_all_windows",
    "scale_factor",
    "inner_position",
    "outer_position",
    "inner_size",
    "outer_size",
    "is_fullscreen",
    "is_minimized",
    "is_maximized",
    "is_focused",
    "is_decorated",
    "is_resizable",
    "is_maximizable",
    "is_minimizable",
    "is_closable",
    "is_visible",
    "is_enabled",
    "is_always_on_top",
    "is_skip_taskbar",
    "title",
    "theme",
    "current_monitor",
    "primary_monitor",
    "monitor_from_point",
    "available_monitors",
    "cursor_position",
    "is_content_protected",
    // the decorations-free title bar's double-click
    "internal_toggle_maximize",
    // changes
    "create",
    "center",
    "request_user_attention",
    "set_enabled",
    "set_resizable",
    "set_maximizable",
    "set_minimizable",
    "set_closable",
    "set_title",
    "maximize",
    "unmaximize",
    "toggle_maximize",
    "minimize",
    "unminimize",
    "show",
    "hide",
    "close",
    "destroy",
    "set_decorations",
    "set_shadow",
    "set_effects",
    "set_always_on_top",
    "set_always_on_bottom",
    "set_content_protected",
    "set_size",
    "set_min_size",
    "set_max_size",
    "set_size_constraints",
    "set_position",
    "set_fullscreen",
    "set_focus",
    "set_focusable",
    "set_skip_taskbar",
    "set_cursor_grab",
    "set_cursor_visible",
    "set_cursor_icon",
    "set_cursor_position",
    "set_ignore_cursor_events",
    "start_dragging",
    "start_resize_dragging",
    "set_progress_bar",
    "set_badge_count",
    "set_badge_label",
    "set_overlay_icon",
    "set_icon",
    "set_visible_on_all_workspaces",
    "set_title_bar_style",
    "set_theme",
    "set_background_color",
    "set_simple_fullscreen",
};

// The 27 queries and the internal maximize toggle: the first 28 operations.
constexpr auto window_defaults = [] {
    // The default set is built at compile time by copying the first 28 entries of
    // window_operations. Moving an operation across that boundary changes what the default set
    // grants and renumbers every later grant scope.
    std::array<std::string_view, 28> set{};
    for (std::size_t i = 0; i < set.size(); ++i) set[i] = window_operations[i];
    return set;
}();
// This check fails if a query is added or removed without updating the count 28, because the last
// copied entry would then no longer be the toggle.
static_assert(window_defaults.back() == "internal_toggle_maximize");

// ---- webview ---------------------------------------------------------------

constexpr std::array<std::string_view, 18> webview_operations = {
    // queries
    "get_all_webviews",
    "webview_position",
    "webview_size",
    // developer tools of the calling view
    "internal_toggle_devtools",
    // changes
    "create_webview",
    "create_webview_window",
    "webview_close",
    "webview_show",
    "webview_hide",
    "set_webview_size",
    "set_webview_position",
    "set_webview_focus",
    "set_webview_zoom",
    "set_webview_background_color",
    "set_webview_auto_resize",
    "reparent",
    "clear_all_browsing_data",
    "print",
};

// This list is written out by hand. Each name must also appear in webview_operations, because
// family_entry makes rules only for listed operations. A default with no rule yields a member that
// core_default_operations skips, so it silently grants nothing.
constexpr std::array<std::string_view, 4> webview_defaults = {
    "get_all_webviews",
    "webview_position",
    "webview_size",
    "internal_toggle_devtools",
};

// ---- app -------------------------------------------------------------------

constexpr std::array<std::string_view, 15> app_operations = {
    "version",
    "name",
    "shell_version",
    "identifier",
    "bundle_type",
    "supports_multiple_windows",
    "register_listener",
    "remove_listener",
    "app_show",
    "app_hide",
    "default_window_icon",
    "fetch_data_store_identifiers",
    "remove_data_store",
    "set_app_theme",
    "set_dock_visibility",
};

// Only the six read-only queries and the two listener operations are default; showing, hiding,
// theme and data-store changes must be granted explicitly.
constexpr std::array<std::string_view, 8> app_defaults = {
    "version",
    "name",
    "shell_version",
    "identifier",
    "bundle_type",
    "supports_multiple_windows",
    "register_listener",
    "remove_listener",
};

// ---- image -----------------------------------------------------------------

constexpr std::array<std::string_view, 5> image_operations = {
    "new", "from_bytes", "from_path", "rgba", "size",
};
// The image, resources, menu and tray families each grant all of their operations by default.
constexpr auto image_defaults = image_operations;

// ---- resources -------------------------------------------------------------

constexpr std::array<std::string_view, 1> resources_operations = {"close"};
constexpr auto resources_defaults = resources_operations;

// ---- menu ------------------------------------------------------------------

constexpr std::array<std::string_view, 22> menu_operations = {
    "new",
    "create_default",
    "append",
    "prepend",
    "insert",
    "remove",
    "remove_at",
    "items",
    "get",
    "popup",
    "set_as_app_menu",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_as_help_menu_for_nsapp",
    "text",
    "set_text",
    "is_enabled",
    "set_enabled",
    "set_accelerator",
    "is_checked",
    "set_checked",
    "set_icon",
};
constexpr auto menu_defaults = menu_operations;

// ---- tray ------------------------------------------------------------------

constexpr std::array<std::string_view, 12> tray_operations = {
    "new",
    "get_by_id",
    "remove_by_id",
    "set_icon",
    "set_menu",
    "set_tooltip",
    "set_title",
    "set_visible",
    "set_temp_dir_path",
    "set_icon_as_template",
    "set_show_menu_on_left_click",
    "rect",
};
constexpr auto tray_defaults = tray_operations;

// ---- the families ----------------------------------------------------------

constexpr std::array<OperationFamily, 9> families = {{
    {"path", path_operations, path_defaults},
    {"event", event_operations, event_defaults},
    {"window", window_operations, window_defaults},
    {"webview", webview_operations, webview_defaults},
    {"app", app_operations, app_defaults},
    {"image", image_operations, image_defaults},
    {"resources", resources_operations, resources_defaults},
    {"menu", menu_operations, menu_defaults},
    {"tray", tray_operations, tray_defaults},
}};

// Builds a + separator + b with a single allocation. For example, join("shell", ':', "path") gives
// "shell:path".
std::string join(std::string_view a, char separator, std::string_view b) {
    std::string text;
    text.reserve(a.size() + 1 + b.size());
    text.append(a).push_back(separator);
    text.append(b);
    return text;
}

std::string family_entry_key(std::string_view family) {
    return join(core_entry_key, key_separator, family);
}

// "allow-" or "deny-" + the operation name with each '_' written as '-'.
std::string rule_identifier(std::string_view word, std::string_view operation) {
    // Only the part after "allow-" or "deny-" has its '_' rewritten, because the loop starts after
    // the word and its '-'. For example, ("allow", "is_always_on_top") gives
    // "allow-is-always-on-top".
    std::string text = join(word, '-', operation);
    for (std::size_t i = word.size() + 1; i < text.size(); ++i)
        if (text[i] == '_') text[i] = '-';
    return text;
}

GrantSet default_set(std::vector<std::string> members) {
    // The first field is the set's identifier, which referenced_set compares with the set name
    // after the last ':'. Every set built here is therefore named "default".
    return GrantSet{std::string(default_set_name), std::string(), std::move(members)};
}

// Each operation gets an allow rule and a deny rule keyed by their identifiers. Because emplace
// keeps the first entry under a key, an operation listed twice in a family keeps only its first
// pair of rules.
PluginGrantManifest family_entry(const OperationFamily& family) {
    PluginGrantManifest entry;
    for (std::string_view operation : family.operations) {
        std::string allow_id = rule_identifier(allow_word, operation);
        std::string deny_id = rule_identifier(deny_word, operation);
        GrantRule allow;
        allow.identifier = allow_id;
        allow.allow.emplace_back(operation);
        GrantRule deny;
        deny.identifier = deny_id;
        deny.deny.emplace_back(operation);
        // The identifiers are copied into the rules above and only moved into the map keys here,
        // after those copies, so both the key and the rule hold the name.
        entry.rules.emplace(std::move(allow_id), std::move(allow));
        entry.rules.emplace(std::move(deny_id), std::move(deny));
    }
    std::vector<std::string> members;
    members.reserve(family.defaults.size());
    // Members follow the order of family.defaults, and this order feeds the scope numbering
    // described for the core default set.
    for (std::string_view operation : family.defaults)
        members.push_back(rule_identifier(allow_word, operation));
    entry.default_set = default_set(std::move(members));
    return entry;
}

// The set named by a core-set member "<entry key>:<set name>", or nothing.
const GrantSet* referenced_set(const GrantCatalogue& catalogue, std::string_view reference,
                               std::string_view& entry_key) {
    // Splitting at the last separator lets the entry key keep its own ':'. For example,
    // "shell:window:default" splits into the entry "shell:window" and the set "default"; a member
    // with no ':' names nothing.
    std::size_t split = reference.rfind(key_separator);
    if (split == std::string_view::npos) return nullptr;
    // entry_key is an out-parameter that views into reference, so it stays valid only as long as
    // the caller's string does.
    entry_key = reference.substr(0, split);
    std::string_view set_name = reference.substr(split + 1);
    auto entry = catalogue.find(std::string(entry_key));
    if (entry == catalogue.end()) return nullptr;
    const PluginGrantManifest& manifest = entry->second;
    // A manifest's default set is looked up by its identifier first; only after that are its named
    // sets searched.
    if (manifest.default_set && manifest.default_set->identifier == set_name)
        return &*manifest.default_set;
    auto set = manifest.sets.find(std::string(set_name));
    return set == manifest.sets.end() ? nullptr : &set->second;
}

}  // namespace

// The span views a static constexpr array, so it stays valid for the whole program.
std::span<const OperationFamily> operation_families() noexcept { return families; }

// The key is the operation prefix, the family, '/', then the operation. For example, ("window",
// "title") gives "shell:window/title".
std::string operation_key(std::string_view family, std::string_view operation) {
    std::string key;
    key.reserve(operation_prefix.size() + family.size() + 1 + operation.size());
    key.append(operation_prefix).append(family).push_back('/');
    key.append(operation);
    return key;
}

// One entry is added per family, then the core entry "shell". The core members appear in the order
// of the families array, "shell:path:default" through "shell:tray:default", which fixes the order
// of the walk in core_default_operations.
GrantCatalogue builtin_grant_catalogue() {
    GrantCatalogue catalogue;
    std::vector<std::string> core_members;
    core_members.reserve(families.size());
    for (const OperationFamily& family : families) {
        std::string key = family_entry_key(family.name);
        core_members.push_back(join(key, key_separator, default_set_name));
        catalogue.emplace(std::move(key), family_entry(family));
    }
    PluginGrantManifest core;
    core.default_set = default_set(std::move(core_members));
    catalogue.emplace(std::string(core_entry_key), std::move(core));
    return catalogue;
}

// Walks the core set's members in order, then each referenced set's members, then each rule's
// allow list. With the built-in catalogue the result begins "shell:path/resolve_directory". It
// returns an empty vector when the core entry or its default set is absent.
std::vector<std::string> core_default_operations(const GrantCatalogue& catalogue) {
    std::vector<std::string> keys;
    auto core = catalogue.find(std::string(core_entry_key));
    if (core == catalogue.end() || !core->second.default_set) return keys;
    for (const std::string& reference : core->second.default_set->members) {
        std::string_view entry_key;
        const GrantSet* set = referenced_set(catalogue, reference, entry_key);
        // A reference to a set the catalogue lacks grants nothing.
        if (set == nullptr || !entry_key.starts_with(operation_prefix)) continue;
        std::string_view family = entry_key.substr(operation_prefix.size());
        // This lookup cannot miss, because referenced_set just found this same entry key.
        const auto& rules = catalogue.find(std::string(entry_key))->second.rules;
        for (const std::string& member : set->members) {
            auto rule = rules.find(member);
            // A member naming no rule adds nothing, and a deny rule has an empty allow list, so
            // listing a deny identifier in a default set also adds nothing.
            if (rule == rules.end()) continue;
            for (const std::string& operation : rule->second.allow)
                keys.push_back(operation_key(family, operation));
        }
    }
    // Duplicates are not removed. A family referenced twice by the core set contributes its keys
    // twice, and each copy takes its own position in the numbering.
    return keys;
}

}  // namespace shell
