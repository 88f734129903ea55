#include "navigation.hpp"

#include "external.hpp"
#include "portal_model.hpp"
#include "switching.hpp"

namespace velmorant {
namespace {

void run_action(const shell::DesktopApp& app, const shell::Url& target) {
    // 1.1 The action is the host, or empty.
    const std::string_view action = shell::url_host(target).value_or(std::string_view());
    // 1.2 The first pair named "url" decides, even when its value is empty.
    std::string parameter;
    for (auto& [name, value] : shell::url_query_pairs(target)) {
        if (name == "url") {
            parameter = std::move(value);
            break;
        }
    }
    // 1.3 Only a non-empty parameter runs anything.
    if (parameter.empty()) return;
    if (action == "open-url") {
        open_url(app, parameter);
    } else if (action == "product-edit") {
        open_admin_product_edit(app, parameter);
    } else if (action == "switch-portal") {
        switch_portal(app, parameter);
    }
}

}  // namespace

bool filter_portal_navigation(const shell::DesktopApp& app, std::string_view label, const shell::Url& target) {
    // 1. The action scheme: run the action, cancel the navigation.
    if (shell::url_scheme(target) == action_scheme) {
        run_action(app, target);
        return false;
    }

    // 2. The view's own site goes ahead: its portal's host, in the base URL's
    // scheme (whatever the port or path). The same host in another scheme (a
    // plain http address of an https portal, file:, ws:) is no page of the
    // portal: it goes on like every other target.
    if (is_own_target(label, target)) return true;

    // 3. Everything else is cancelled; the URL text is formed only here.
    const std::optional<std::string_view> host = shell::url_host(target);
    const std::string text = shell::url_text(target);
    if (host && *host == pay_base_url().host()) {
        switch_portal(app, "pay");
    } else if (host && *host == delivery_base_url().host()) {
        switch_portal(app, "delivery");
    } else if (host && *host == admin_base_url().host()) {
        if (text.find("product-edit") != std::string::npos) {
            open_admin_product_edit(app, text);
        } else {
            switch_portal(app, "admin");
        }
    } else {
        open_url(app, text);
    }
    return false;
}

bool delivery_navigation_handler(const shell::DesktopApp& app, const shell::Url& target) {
    return filter_portal_navigation(app, "delivery_view", target);
}

bool admin_navigation_handler(const shell::DesktopApp& app, const shell::Url& target) {
    return filter_portal_navigation(app, "admin_view", target);
}

bool pay_navigation_handler(const shell::DesktopApp& app, const shell::Url& target) {
    return filter_portal_navigation(app, "pay_view", target);
}

shell::NavigationHandler navigation_handler_for(std::string_view label, const shell::DesktopApp& app) {
    bool (*handler)(const shell::DesktopApp&, const shell::Url&) = delivery_navigation_handler;
    if (label == "admin_view") handler = admin_navigation_handler;
    if (label == "pay_view") handler = pay_navigation_handler;
    return [handler, copy = app](const shell::Url& target) { return handler(copy, target); };
}

}  // namespace velmorant
