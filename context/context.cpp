#include "context.hpp"

#include <memory>
#include <utility>

#include "access_table.hpp"
#include "configuration.hpp"
#include "shell/builtin.hpp"
#include "velmorant/assets.hpp"

#ifndef VELMORANT_CONFIG_DIR
#error "VELMORANT_CONFIG_DIR must be defined by the build"
#endif

namespace velmorant {

static_assert(sizeof(generated::default_window_icon_rgba) ==
                  4u * generated::default_window_icon_size * generated::default_window_icon_size,
              "the default window icon is RGBA, four bytes a pixel");

shell::Result<shell::ApplicationContext> build_application_context(shell::AssetBundle bundle) {
    // 1. The configuration with window `main`.
    shell::AppConfiguration config = app_configuration();

    // 2. The bundle, boxed for the asset provider.
    auto assets = std::make_unique<shell::AssetBundle>(std::move(bundle));

    // 3. The package description; the version text must be a semantic version.
    auto package = package_description(*config.version);
    if (!package) return std::unexpected(package.error());

    // 4. The shell's permission catalogue.
    shell::GrantCatalogue catalogue = shell::builtin_grant_catalogue();

    // 5. The access table: allowed operations, then the scopes.
    auto table = build_access_table(catalogue);
    if (!table) return std::unexpected(table.error());

    // 6. Assembly. The program declares no manifest for its own commands, so
    //    the shell hands every command of the local page to the dispatcher.
    shell::AccessAuthority authority{std::move(catalogue), std::move(*table), false};

    shell::ApplicationContext context;
    context.config = std::move(config);
    context.assets = shell::AssetProvider{std::move(assets)};
    context.default_window_icon =
        shell::RgbaImage{generated::default_window_icon_rgba, generated::default_window_icon_size,
                         generated::default_window_icon_size};
    context.app_icon = std::nullopt;
    context.tray_icon = std::nullopt;
    context.package = std::move(*package);
    context.authority = std::move(authority);
    context.page_api_scripts = {shell::page_api_script()};
    context.build_dir = VELMORANT_CONFIG_DIR;
    return context;
}

}  // namespace velmorant
