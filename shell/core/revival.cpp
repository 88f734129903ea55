// Views whose web process ended. The engine leaves such a view blank until it
// loads something again, so the shell loads it again at once: a window's own
// view at its start page, a pane where its program says (by default the last
// document it held). A view whose process keeps ending would be loaded for
// ever; after a few ends in a short time it shows a page saying so instead,
// from which the user may try again.
#include <string>

#include "core.hpp"

namespace shell::detail {
namespace {

constexpr std::size_t revival_limit = 3;   // this many ends within the window stop the reloads
constexpr std::chrono::seconds revival_window{60};

std::string html_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// The page shown in place of a view that keeps losing its process.
std::string stopped_page(std::string_view address) {
    const std::string shown = html_escaped(address);
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>This page stopped working</title></head>"
           "<body style=\"font-family: sans-serif; margin: 24px; color: #222\">"
           "<h1 style=\"font-size: 18px\">This page stopped working</h1>"
           "<p>The page at <b>" + shown + "</b> ended several times within a minute, so it is not loaded again "
           "by itself.</p><p><a href=\"" + shown + "\">Try again</a></p></body></html>";
}

// A window's own view is its window's start page.
std::optional<std::string> own_view_start(const AppCore& core, std::string_view view) {
    if (!core.context) return std::nullopt;
    for (const auto& definition : core.context->config.windows) {
        if (definition.label == view) return core_start_url(definition);
    }
    return std::nullopt;
}

std::string revival_target(AppCore& core, std::string_view view, const std::string& last_document) {
    if (auto found = core.panes.find(view); found != core.panes.end()) {
        // A copy: the handler is program code.
        auto handler = found->second.on_process_ended;
        const std::string fallback = last_document.empty() ? found->second.first_url : last_document;
        if (!handler) return fallback;
        std::string chosen = handler(last_document);
        return chosen.empty() ? fallback : chosen;
    }
    if (auto start = own_view_start(core, view)) return *start;
    return last_document;
}

}  // namespace

void core_web_process_ended(AppCore& core, std::string_view view, const std::string& last_document) {
    if (!core.driver->has_pane(view)) return;
    auto& ends = core.process_ends[std::string(view)];
    const auto now = std::chrono::steady_clock::now();
    while (!ends.empty() && now - ends.front() > revival_window) ends.pop_front();
    ends.push_back(now);

    const std::string target = revival_target(core, view, last_document);
    if (target.empty()) return;
    if (ends.size() >= revival_limit) {
        ignore_error(core.driver->pane_show_error_page(view, stopped_page(target), target));
        return;
    }
    ignore_error(core.driver->pane_load_url(view, target));
}

}  // namespace shell::detail
