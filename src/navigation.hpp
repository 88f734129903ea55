// The portal views' navigation filter and the action scheme.
#pragma once

#include <string_view>

#include "shell/app.hpp"

namespace velmorant {

inline constexpr std::string_view action_scheme = "velmorant-action";

// true lets the navigation of the view `label` to `target` go ahead.
bool filter_portal_navigation(const shell::DesktopApp& app, std::string_view label, const shell::Url& target);

bool delivery_navigation_handler(const shell::DesktopApp& app, const shell::Url& target);
bool admin_navigation_handler(const shell::DesktopApp& app, const shell::Url& target);
bool pay_navigation_handler(const shell::DesktopApp& app, const shell::Url& target);

// The handler of a portal view, holding its own copy of the handle.
shell::NavigationHandler navigation_handler_for(std::string_view label, const shell::DesktopApp& app);

}  // namespace velmorant
