// Portal switching and the operations that tell the portal pages something.
#pragma once

#include <string_view>

#include "shell/app.hpp"

namespace velmorant {

void switch_portal(const shell::DesktopApp& app, std::string_view portal);
void reload_portal(const shell::DesktopApp& app, std::string_view portal);
void insert_order(const shell::DesktopApp& app, std::string_view text);
void open_admin_product_edit(const shell::DesktopApp& app, std::string_view target_url);
void broadcast_ecosystem_auth(const shell::DesktopApp& app, std::string_view token, const shell::Json& user,
                              std::string_view csrf);
void broadcast_ecosystem_logout(const shell::DesktopApp& app);

}  // namespace velmorant
