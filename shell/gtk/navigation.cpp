// Top-level navigations of a view, offered to its navigation handler once
// each, and never those of its child frames.
//
// The engine's navigation-action decision comes before any request of the
// navigation and before the document begins to leave (beforeunload, the
// requests in flight), but it does not say which frame navigates. So it is
// taken there only where the frame is known otherwise:
//  - navigations that the view's top frame announced a moment before,
//    through the shell's page script: with the engine's Navigation API, every
//    navigation its document starts (links and forms anywhere in it, shadow
//    roots included, location changes, a meta refresh or a Refresh header,
//    reloads); without it, links followed and forms submitted. The
//    announcement comes on the same channel from the page process, ahead of
//    the decision it belongs to;
//  - a server redirect of the main frame's load, which the engine has
//    already made the view's address when its decision comes (a child
//    frame's redirect leaves the view's address alone);
//  - a history step to one of the view's own history entries.
// Every other navigation is decided where the engine does say which frame it
// is about, after it has begun, as a backstop for the early ones too:
//  - at the response decision of the main frame's main resource (http(s),
//    data:, registered schemes): ignoring it cancels the load, and the
//    load-failed that follows ("frame load interrupted") keeps the document;
//  - in load-failed, for targets that fail before any response (a scheme
//    nobody handles, mailto:, a host that does not resolve); load-failed
//    comes for the main frame only;
//  - at the commit of about: documents, which come with no response at all;
//    a refused one is left by going back to the previous page when that is
//    on the view's own site, otherwise by loading the view's start URL.
// A target the driver loads itself after a yes (a new-window request, the way
// back), or one decided early, is not offered again.
//
// A view without a handler that starts on the local origin (the window's own
// view) is kept on that origin at the navigation-action decision: its pages
// hold the bridge's rights and may embed no frames, so every navigation there
// is its top frame's.
#include <algorithm>

#include "downloads.hpp"
#include "gtk_driver.hpp"
#include "page_message.hpp"

namespace shell::gtk {
namespace {

// How long an announcement waits for its navigation: a busy page process may
// take a while between the page's event and the engine's decision. One that
// no navigation followed (the page prevented it) is dropped then.
constexpr gint64 announcement_lifetime = 3 * G_USEC_PER_SEC;
constexpr std::size_t announcements_kept = 16;
// Far above a real link's address; the shell reads no longer announcement.
constexpr std::size_t announcement_limit = 64 * 1024;
constexpr const char* announcement_handler = "shell_navigation";
constexpr std::string_view announced_link = "link";
constexpr std::string_view announced_form = "form";
constexpr std::string_view announced_location = "location";       // compared as a link
constexpr std::string_view announced_navigation = "navigation";   // likewise

std::string_view cut_at_any(std::string_view url, std::string_view stops) {
    return url.substr(0, std::min(url.find_first_of(stops), url.size()));
}

// Takes the announcement that `target` answers: a link's URL as it is (its
// fragment aside), a form's without the query that a GET submission puts in.
bool take_announcement(ViewRecord& view, std::string_view target) {
    const gint64 now = g_get_monotonic_time();
    std::erase_if(view.announced, [now](const ViewRecord::Announcement& a) {
        return now - a.at > announcement_lifetime;
    });
    for (auto it = view.announced.begin(); it != view.announced.end(); ++it) {
        const std::string_view stops = it->form ? "?#" : "#";
        if (cut_at_any(it->url, stops) == cut_at_any(target, stops)) {
            view.announced.erase(it);
            return true;
        }
    }
    return false;
}

// "<page key>\n<link|form|location|navigation>\n<url>" from the view's top frame. Any
// frame can post here: the key and the size are judged before anything is
// copied (see page_message.cpp), and a longer announcement is dropped (its
// navigation is then decided at the backstop).
void content_navigation_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer user_data) {
    auto* view = static_cast<ViewRecord*>(user_data);
    PageMessage read = read_page_message(webkit_javascript_result_get_js_value(result), view->page_key,
                                         announcement_limit);
    if (read.kind != PageMessage::Kind::keyed) return;
    const std::string& message = read.text;
    const auto first = message.find('\n');
    if (first == std::string::npos) return;
    const std::string_view kind = std::string_view(message).substr(0, first);
    if (kind != announced_link && kind != announced_form && kind != announced_location &&
        kind != announced_navigation) {
        return;
    }
    if (view->announced.size() >= announcements_kept) view->announced.pop_front();
    view->announced.push_back({kind == announced_form, message.substr(first + 1), g_get_monotonic_time()});
}

// Puts the target to the view's handler. The handler runs program code, which
// may close the view's window: afterwards `alive` tells whether the record
// still exists.
bool offer(ViewRecord& view, const std::string& target, bool& alive) {
    GtkDriver* driver = view.driver;
    const std::string label = view.label;
    const bool allowed = detail::core_navigation(driver->core(), label, target);
    alive = driver->find_view(label) == &view;
    return allowed;
}

// An approval lasts for the next load the view starts.
void approve(ViewRecord& view, const std::string& target) {
    view.approved = target;
    view.approved_started = false;
}

// ... or for the rest of the load under way (a redirect's target).
void approve_current(ViewRecord& view, const std::string& target) {
    view.approved = target;
    view.approved_started = true;
}

bool take_approval(ViewRecord& view, const std::string& target) {
    if (!view.approved_started || view.approved != target) return false;
    view.approved.clear();
    view.approved_started = false;
    return true;
}

// Whether `uri` is on the site the view started on: the same scheme and host.
bool on_start_site(const ViewRecord& view, const char* uri) {
    if (!uri) return false;
    auto start = url_parse(view.start_url);
    auto other = url_parse(uri);
    return start && other && url_scheme(*start) == url_scheme(*other) && url_host(*start) == url_host(*other);
}

struct DeferredLoad {
    WebKitWebView* view;
    std::string target;   // empty: leave the refused document
};

// A refused document that has committed is left for the page before it when
// that is one of the view's own, and otherwise for the view's start URL, so
// the view is never left blank.
void leave_refused_document(ViewRecord& view, WebKitWebView* web_view) {
    WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(web_view);
    WebKitBackForwardListItem* back = webkit_back_forward_list_get_back_item(history);
    if (back && on_start_site(view, webkit_back_forward_list_item_get_uri(back))) {
        approve(view, webkit_back_forward_list_item_get_uri(back));
        webkit_web_view_go_back(web_view);
        return;
    }
    const char* refused = webkit_web_view_get_uri(web_view);
    // A start URL that is refused itself would only be refused again.
    if (view.start_url.empty() || (refused && view.start_url == refused)) return;
    approve(view, view.start_url);
    webkit_web_view_load_uri(web_view, view.start_url.c_str());
}

gboolean deferred_load(gpointer data) {
    auto* load = static_cast<DeferredLoad*>(data);
    // A view whose record is gone was destroyed (or its driver was).
    if (auto* view = static_cast<ViewRecord*>(g_object_get_data(G_OBJECT(load->view), view_record_key))) {
        if (load->target.empty()) {
            leave_refused_document(*view, load->view);
        } else {
            approve(*view, load->target);
            webkit_web_view_load_uri(load->view, load->target.c_str());
        }
    }
    g_object_unref(load->view);
    delete load;
    return G_SOURCE_REMOVE;
}

void defer_load(WebKitWebView* web_view, std::string target) {
    g_idle_add(deferred_load, new DeferredLoad{WEBKIT_WEB_VIEW(g_object_ref(web_view)),
                                               std::move(target)});
}

// Whether a history step's target is one of the view's own history entries
// (entries hold the main frame's address; a child frame's step has the
// address of the child's document). about: entries are left to their commit.
bool steps_to_own_entry(WebKitWebView* web_view, const std::string& target) {
    if (g_str_has_prefix(target.c_str(), "about:")) return false;
    WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(web_view);
    bool found = false;
    for (GList* list : {webkit_back_forward_list_get_back_list(history),
                        webkit_back_forward_list_get_forward_list(history)}) {
        for (GList* it = list; it && !found; it = it->next) {
            const char* uri = webkit_back_forward_list_item_get_uri(WEBKIT_BACK_FORWARD_LIST_ITEM(it->data));
            found = uri && target == uri;
        }
        g_list_free(list);
    }
    return found;
}

// Whether a redirect's decision is the main frame's: the engine has made the
// target the view's address already (a child frame's redirect leaves the
// address alone), during the main frame's provisional load.
bool main_frame_redirect(ViewRecord& view, const std::string& target) {
    const char* uri = webkit_web_view_get_uri(view.view);
    return view.provisional && uri && target == uri;
}

// Navigations decided before they start: those the top frame announced,
// redirects of the main frame's load, history steps to the view's entries.
gboolean decide_navigation_action(ViewRecord& view, WebKitPolicyDecision* decision) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string target = uri ? uri : "";
    if (view.local_only) {
        if (detail::core_is_local_url(target)) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    const bool redirect = webkit_navigation_action_is_redirect(action);
    if (redirect) {
        if (!main_frame_redirect(view, target)) return FALSE;
    } else if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) {
        // The driver's own way back from a refused document is allowed already.
        if (view.approved == target || !steps_to_own_entry(view.view, target)) return FALSE;
    } else if (!take_announcement(view, target)) {
        return FALSE;
    }

    g_object_ref(decision);
    bool alive = true;
    const bool allowed = offer(view, target, alive);
    if (alive) {
        if (redirect) {
            // The load under way goes on, or fails with the document kept.
            view.offered = target;
            view.cancelled = !allowed;
            if (allowed) approve_current(view, target);
        } else if (allowed) {
            approve(view, target);
        }
    }
    if (!allowed) webkit_policy_decision_ignore(decision);
    g_object_unref(decision);
    return allowed ? FALSE : TRUE;
}

gboolean web_view_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer user_data) {
    auto* view = static_cast<ViewRecord*>(user_data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return decide_navigation_action(*view, decision);
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE || !view->navigation_handler) return FALSE;
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;

    const std::string target =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    view->offered = target;
    view->cancelled = false;
    if (take_approval(*view, target)) return download_unshowable(response);

    g_object_ref(decision);
    bool alive = true;
    const bool allowed = offer(*view, target, alive);
    if (alive) view->cancelled = !allowed;
    if (!allowed) webkit_policy_decision_ignore(decision);
    // A yes shows the response, or downloads it when the engine cannot
    // show it (see downloads.cpp).
    const gboolean decided = allowed ? download_unshowable(response) : TRUE;
    g_object_unref(decision);
    return decided;
}

gboolean web_view_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                              gpointer user_data) {
    auto* view = static_cast<ViewRecord*>(user_data);
    const std::string target = failing_uri ? failing_uri : "";
    view->provisional = false;

    // Cancelled at the response decision or at a redirect: keep the document,
    // no error page.
    if (view->cancelled &&
        (target == view->offered ||
         g_error_matches(error, WEBKIT_POLICY_ERROR,
                         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))) {
        return TRUE;
    }
    // Stopped, or replaced by a newer load: that one is offered on its own.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
    // Offered already and allowed: the engine's error page tells what failed.
    if (target == view->offered) return FALSE;
    if (take_approval(*view, target)) return FALSE;

    // Failed before any response, so the handler has not seen it yet.
    view->offered = target;
    bool alive = true;
    const bool allowed = offer(*view, target, alive);
    if (!allowed && alive) view->cancelled = true;
    return allowed ? FALSE : TRUE;
}

void web_view_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer user_data) {
    auto* view = static_cast<ViewRecord*>(user_data);
    switch (event) {
    case WEBKIT_LOAD_STARTED: {
        view->provisional = true;
        view->offered.clear();
        view->cancelled = false;
        if (view->approved_started) {
            view->approved.clear();   // the approved load is over
            view->approved_started = false;
        } else if (!view->approved.empty()) {
            view->approved_started = true;
        }
        return;
    }
    case WEBKIT_LOAD_COMMITTED: {
        view->provisional = false;
        const char* uri = webkit_web_view_get_uri(web_view);
        const std::string target = uri ? uri : "";
        if (!g_str_has_prefix(target.c_str(), "about:") || target == view->offered) return;
        if (take_approval(*view, target)) return;
        view->offered = target;
        bool alive = true;
        if (!offer(*view, target, alive) && alive) defer_load(web_view, "");
        return;
    }
    default:
        return;
    }
}

// A request for a new window opens none. It is offered as a top-level
// navigation of this view, and loaded here when allowed.
GtkWidget* web_view_create(WebKitWebView* web_view, WebKitNavigationAction* action,
                           gpointer user_data) {
    auto* view = static_cast<ViewRecord*>(user_data);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string target = uri ? uri : "";
    if (target.empty()) return nullptr;
    bool alive = true;
    const bool allowed = !view->navigation_handler || offer(*view, target, alive);
    if (allowed && alive) defer_load(web_view, target);
    return nullptr;
}

}  // namespace

void connect_navigation(ViewRecord& view) {
    g_signal_connect(view.view, "create", G_CALLBACK(web_view_create), &view);
    if (view.local_only || view.navigation_handler) {
        g_signal_connect(view.view, "decide-policy", G_CALLBACK(web_view_decide_policy), &view);
    }
    if (!view.navigation_handler) return;
    webkit_user_content_manager_register_script_message_handler(view.content, announcement_handler);
    const std::string signal = std::string("script-message-received::") + announcement_handler;
    g_signal_connect(view.content, signal.c_str(), G_CALLBACK(content_navigation_message), &view);
    g_signal_connect(view.view, "load-failed", G_CALLBACK(web_view_load_failed), &view);
    g_signal_connect(view.view, "load-changed", G_CALLBACK(web_view_load_changed), &view);
}

}  // namespace shell::gtk
