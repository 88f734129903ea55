// The compiled-in configuration: identity, window `main`, front-end folder,
// bundle icons, and the package description.
#pragma once

#include <string_view>

#include "shell/context.hpp"
#include "shell/error.hpp"

namespace velmorant {

inline constexpr std::string_view product_name = "Velmorant";
inline constexpr std::string_view app_version_text = "1.0.0";
inline constexpr std::string_view app_identifier = "com.velmorant.ecosystem";

shell::WindowDefinition main_window_definition();
shell::AppConfiguration app_configuration();

// The package description with `version_text` parsed as a semantic version;
// an error when it does not parse.
shell::Result<shell::PackageDescription> package_description(std::string_view version_text);

}  // namespace velmorant
