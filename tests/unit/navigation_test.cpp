/*
 * Checks filter_portal_navigation, which decides for each navigation in a portal view whether the
 * page loads and, if it does not, what happens instead: an action-scheme action runs, the active
 * portal switches, the product editor script goes to admin_view, or the URL goes to the external
 * opener. The navigate helper builds a fresh Workstation for each call, drives one navigation
 * through the driver and gathers the results into an Outcome. The portal hosts and the base URL
 * scheme are read from the base URL settings, so the expected targets follow whatever hosts and
 * scheme the build configures.
 */
#include <gtest/gtest.h>

#include "navigation.hpp"
#include "page_scripts.hpp"
#include "portal_model.hpp"
#include "shell/url.hpp"
#include "workstation.hpp"

namespace velmorant {
namespace {

using testing::Workstation;

// The host is copied into a string, so the globals below own their text.
std::string host_of(const BaseUrlSetting& setting) { return std::string(setting.host()); }
// These namespace-scope strings are set during static initialisation, so the setting accessors run
// before any test does.
const std::string delivery = host_of(delivery_base_url());
const std::string admin = host_of(admin_base_url());
const std::string pay = host_of(pay_base_url());

struct Outcome {
    // Whether the driver let the page load the target.
    bool allowed = false;
    std::string active;                  // ActivePortal afterwards
    std::vector<std::string> opened;     // URLs handed to the opener
    std::string admin_script;            // last script handed to admin_view ("" for none)
};

Outcome navigate(std::string_view view, const std::string& target) {
    Workstation ws;
    ws.driver().clear_events();
    Outcome outcome;
    outcome.allowed = ws.driver().navigate(view, target);
    outcome.active = ws.active();
    outcome.opened = ws.driver().opened_urls();
    // Only the last script sent to admin_view is kept; the field stays empty when none was sent.
    auto scripts = ws.pane("admin_view").scripts;
    if (!scripts.empty()) outcome.admin_script = scripts.back();
    return outcome;
}

TEST(filter_portal_navigation, action_urls_run_their_action_and_are_cancelled) {
    struct Case { std::string target; std::vector<std::string> opened; std::string active; };
    // The action scheme is matched regardless of case, but the action name is not, so "Open-Url"
    // does nothing. The url value is percent-decoded, with "+" becoming a space and "%2B" a plus,
    // so "a+b" switches to "a b". Only the first url parameter counts, so an empty first one opens
    // nothing even when a second follows. Other parameters are skipped, and the fragment is not
    // part of the value.
    const Case cases[] = {
        {"velmorant-action://open-url?url=https%3A%2F%2Fexample.org%2Fp%3Fa%3D1%26b%3D%3D2",
         {"https://example.org/p?a=1&b==2"}, "delivery"},
        {"VELMORANT-ACTION://open-url?url=https%3A%2F%2Fexample.org%2F", {"https://example.org/"}, "delivery"},
        {"velmorant-action://Open-Url?url=https%3A%2F%2Fexample.org%2F", {}, "delivery"},
        {"velmorant-action://open-url?url=", {}, "delivery"},
        {"velmorant-action://open-url", {}, "delivery"},
        {"velmorant-action://open-url?url=&url=https%3A%2F%2Fexample.org%2F", {}, "delivery"},
        {"velmorant-action://open-url?x=1&url=https%3A%2F%2Fa.example%2F&url=https%3A%2F%2Fb.example%2F",
         {"https://a.example/"}, "delivery"},
        {"velmorant-action://open-url?url=https%3A%2F%2Fexample.org%2F#https://other.example/",
         {"https://example.org/"}, "delivery"},
        {"velmorant-action://switch-portal?url=pay", {}, "pay"},
        {"velmorant-action://switch-portal?url=a+b", {}, "a b"},
        {"velmorant-action://switch-portal?url=a%2Bb", {}, "a+b"},
        {"velmorant-action://unknown?url=pay", {}, "delivery"},
        {"velmorant-action:switch-portal?url=pay", {}, "delivery"},   // no host: the empty action
        {"velmorant-action://?url=pay", {}, "delivery"},
    };
    for (const auto& c : cases) {
        // Each case runs from two views, which shows the outcome does not depend on the view the
        // action came from.
        for (const char* view : {"delivery_view", "pay_view"}) {
            auto outcome = navigate(view, c.target);
            EXPECT_FALSE(outcome.allowed) << c.target;
            EXPECT_EQ(outcome.opened, c.opened) << c.target;
            EXPECT_EQ(outcome.active, c.active) << c.target;
        }
    }
    auto edit = navigate("delivery_view", "velmorant-action://product-edit?url=https%3A%2F%2Fx%2F%23product-edit%2F5");
    EXPECT_EQ(edit.active, "admin");
    EXPECT_EQ(edit.admin_script, product_edit_script("https://x/#product-edit/5"));
}

// The unit build's base URLs are https, as the deployed ones are (the sample
// build's loopback portals are http: the end-to-end tests load them); the
// other of the two web schemes is the downgrade.
std::string scheme_of(const BaseUrlSetting& setting) { return std::string(shell::url_scheme(*setting.url())); }
const std::string own_scheme = scheme_of(delivery_base_url());
// The downgrade is whichever web scheme the base URLs do not use; "https" gives "http".
const std::string downgrade = own_scheme == "https" ? "http" : "https";

TEST(filter_portal_navigation, own_site_goes_ahead_whatever_port_user_or_path) {
    // All three bases must share one scheme, or the downgrade cases below would test nothing.
    ASSERT_EQ(scheme_of(admin_base_url()), own_scheme);
    ASSERT_EQ(scheme_of(pay_base_url()), own_scheme);
    // The same scheme and host load whatever the port, user info, path, query or fragment, and the
    // host is compared regardless of case: the upper-cased delivery host still loads.
    const std::pair<std::string, std::string> own[] = {
        {"delivery_view", std::string(delivery_base_url().serialisation())},
        {"admin_view", own_scheme + "://" + admin + "/shop-admin.html#product-edit/1"},
        {"pay_view", own_scheme + "://" + pay + ":8080/x?y#z"},
        {"pay_view", own_scheme + "://user:pw@" + pay + "/"},
        {"delivery_view", own_scheme + "://" + [] { std::string h = delivery; for (auto& c : h) c = std::toupper(c); return h; }() + "/"},
    };
    for (const auto& [view, target] : own) {
        auto outcome = navigate(view, target);
        EXPECT_TRUE(outcome.allowed) << view << " " << target;
        EXPECT_TRUE(outcome.opened.empty());
        EXPECT_EQ(outcome.active, "delivery");
    }
}

// The own host in another scheme (a cleartext downgrade of the portal, a
// file or socket address naming the host) is no page of the portal: it is
// cancelled and goes on as every other target on a portal host does, to a
// switch of portals, or to the product editor.
TEST(filter_portal_navigation, own_host_in_another_scheme_is_another_site) {
    struct Case { const char* view; std::string target; std::string active; };
    // Each target is cancelled, opens nothing and switches to the portal whose host it names, even
    // from that portal's own view.
    const Case cases[] = {
        {"delivery_view", downgrade + "://" + delivery + "/orders", "delivery"},
        {"pay_view", downgrade + "://" + pay + "/", "pay"},
        {"pay_view", "file://" + pay + "/etc/passwd", "pay"},
        {"pay_view", "ws://" + pay + "/socket", "pay"},
        {"pay_view", "ftp://" + pay + "/", "pay"},
        {"admin_view", downgrade + "://" + admin + "/dashboard", "admin"},
    };
    for (const auto& c : cases) {
        auto outcome = navigate(c.view, c.target);
        EXPECT_FALSE(outcome.allowed) << c.view << " " << c.target;
        EXPECT_EQ(outcome.active, c.active) << c.target;
        EXPECT_TRUE(outcome.opened.empty()) << c.target;
    }
    const std::string edit = downgrade + "://" + admin + "/shop-admin.html#product-edit/1";
    auto in_admin = navigate("admin_view", edit);
    EXPECT_FALSE(in_admin.allowed);
    // An editor URL in the downgrade scheme is still refused inside admin_view, yet admin_view
    // still gets the editor script for it.
    EXPECT_EQ(in_admin.admin_script, product_edit_script(edit)) << "in its own view too, the editor gets it";
}

TEST(filter_portal_navigation, sibling_hosts_switch_without_loading) {
    // Another portal's host is cancelled and switches the active portal; nothing goes to the
    // opener.
    auto to_pay = navigate("delivery_view", "https://" + pay + "/checkout");
    EXPECT_FALSE(to_pay.allowed);
    EXPECT_EQ(to_pay.active, "pay");
    EXPECT_TRUE(to_pay.opened.empty());

    auto to_delivery = navigate("admin_view", "https://" + delivery + "/orders");
    EXPECT_EQ(to_delivery.active, "delivery");
    EXPECT_FALSE(to_delivery.allowed);

    auto to_admin = navigate("pay_view", "https://" + admin + "/dashboard");
    EXPECT_EQ(to_admin.active, "admin");
    // A plain admin page, with no editor fragment, sends activation_script on the switch.
    EXPECT_EQ(to_admin.admin_script, activation_script);

    const std::string edit = "https://" + admin + "/shop-admin.html#product-edit/42";
    for (const char* view : {"delivery_view", "pay_view"}) {
        auto outcome = navigate(view, edit);
        EXPECT_FALSE(outcome.allowed);
        EXPECT_EQ(outcome.active, "admin");
        EXPECT_EQ(outcome.admin_script, product_edit_script(edit)) << view;
    }
    // The editor fragment is matched case-sensitively, so "#Product-Edit/42" does not open the
    // editor.
    auto capital = navigate("delivery_view", "https://" + admin + "/#Product-Edit/42");
    EXPECT_EQ(capital.admin_script, activation_script) << "a plain switch";
}

TEST(filter_portal_navigation, everything_else_goes_to_the_opener) {
    struct Case { std::string target; std::vector<std::string> opened; };
    // Foreign web URLs go to the opener unchanged. A trailing-dot host and a www subdomain are not
    // portal hosts, so they are foreign too. about, data and mailto targets are cancelled, and
    // nothing is opened for them.
    const Case cases[] = {
        {"https://example.org/a?b#c", {"https://example.org/a?b#c"}},
        {"https://" + delivery + "./", {"https://" + delivery + "./"}},
        {"https://www." + delivery + "/", {"https://www." + delivery + "/"}},
        {"about:blank", {}},
        {"data:text/html,<p>x</p>", {}},
        {"mailto:shop@example.org", {}},
        // User information is no host: the link leads to the foreign host.
        {"https://" + delivery + "@evil.example/", {"https://" + delivery + "@evil.example/"}},
        {"https://" + delivery + ":x@evil.example/", {"https://" + delivery + ":x@evil.example/"}},
        // No host, or a host of another scheme's own: nothing opens them.
        {"file:///etc/passwd", {}},
        {"blob:https://" + delivery + "/5b0f1d2e-aaaa-bbbb-cccc-0123456789ab", {}},
        // A host the parser refuses is cancelled before the filter sees it.
        {"https://exa mple.org/", {}},
        {"https://[::1/", {}},
        {"https://ex%00ample.org/", {}},
    };
    for (const auto& c : cases) {
        auto outcome = navigate("delivery_view", c.target);
        EXPECT_FALSE(outcome.allowed) << c.target;
        EXPECT_EQ(outcome.opened, c.opened) << c.target;
        EXPECT_EQ(outcome.active, "delivery");
    }
}

TEST(filter_portal_navigation, unknown_label_has_no_own_host) {
    Workstation ws;
    auto target = shell::url_parse(std::string(delivery_base_url().serialisation()));
    ASSERT_TRUE(target);
    // "main" is not a portal view, so it has no own host to match: even delivery's own base URL is
    // refused, and the active portal stays delivery.
    EXPECT_FALSE(filter_portal_navigation(ws.app(), "main", *target));
    EXPECT_EQ(ws.active(), "delivery");
}

}  // namespace
}  // namespace velmorant
