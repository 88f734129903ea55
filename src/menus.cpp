/*
 * Builds the window menu bar and the tray menu from portal_table and fixed entries, and routes
 * clicked entry ids back to portal switching, printing, reloading or quitting. MenuBuilder
 * collects entries so that a run of creations can be checked once. install_menu_bar and
 * create_tray_icon stop at the first failure and install nothing. The ids passed to item here are
 * the same strings the two handlers match, so renaming one side means renaming the other. The
 * full-screen entry alone is created on the main thread, through a posted task and a promise.
 */
#include "menus.hpp"

#include <future>

#include "portal_model.hpp"
#include "printing.hpp"
#include "switching.hpp"

namespace velmorant {
namespace {

using shell::MenuNode;
using shell::Result;

// Collects entries; the first failure is kept and ends the building.
class MenuBuilder {
public:
    // Once an error is kept, every later entry is dropped, even a successful one; the returned
    // pointer stays valid only until the next add, which may reallocate the vector.
    MenuNode* add(Result<MenuNode> entry) {
        if (!error_ && !entry) error_ = entry.error();
        if (error_) return nullptr;
        nodes_.push_back(std::move(*entry));
        return &nodes_.back();
    }
    bool failed() const { return error_.has_value(); }
    // Call only after failed() is true, since it dereferences the kept error.
    shell::Error error() const { return *error_; }
    std::vector<MenuNode> take() { return std::exchange(nodes_, {}); }

private:
    std::vector<MenuNode> nodes_;
    std::optional<shell::Error> error_;
};

// Copies the views into strings for the shell; a missing accelerator gives an entry without a
// shortcut.
Result<MenuNode> item(shell::DesktopApp& app, std::string_view id, std::string_view text,
                      std::optional<std::string_view> accelerator) {
    return shell::menu_new_item(app, std::string(id), std::string(text),
                                accelerator ? std::optional<std::string>(std::string(*accelerator)) : std::nullopt);
}

}  // namespace

Result<MenuNode> create_fullscreen_menu_item(shell::DesktopApp& app) {
    auto promise = std::make_shared<std::promise<Result<MenuNode>>>();
    auto answer = promise->get_future();
    // The task holds the promise through a shared pointer and its own copy of the handle, so
    // neither depends on this function's locals.
    auto posted = shell::app_post_to_main_thread(app, [promise, handle = app]() mutable {
        promise->set_value(shell::menu_new_standard_item(handle, shell::StandardItem::fullscreen,
                                                         std::string(fullscreen_entry_text)));
    });
    if (!posted) return std::unexpected(posted.error());
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return shell::fail("the full-screen entry was not created");
    }
}

shell::Status install_menu_bar(shell::DesktopApp& app) {
    // File.
    MenuBuilder file;
    file.add(item(app, "menu_print", print_entry_text, "Ctrl+P"));
    file.add(shell::menu_new_separator(app));
    file.add(item(app, "menu_exit", exit_entry_text, "Alt+F4"));
    if (file.failed()) return std::unexpected(file.error());
    auto file_menu = shell::menu_new_submenu(app, "File", file.take());
    if (!file_menu) return std::unexpected(file_menu.error());

    // Edit: the platform's standard entries.
    MenuBuilder edit;
    using shell::StandardItem;
    edit.add(shell::menu_new_standard_item(app, StandardItem::undo, std::nullopt));
    edit.add(shell::menu_new_standard_item(app, StandardItem::redo, std::nullopt));
    edit.add(shell::menu_new_separator(app));
    for (auto kind : {StandardItem::cut, StandardItem::copy, StandardItem::paste, StandardItem::select_all}) {
        edit.add(shell::menu_new_standard_item(app, kind, std::nullopt));
    }
    if (edit.failed()) return std::unexpected(edit.error());
    auto edit_menu = shell::menu_new_submenu(app, "Edit", edit.take());
    if (!edit_menu) return std::unexpected(edit_menu.error());

    // The Portals entries, the reload entry, full screen and the View separator.
    MenuBuilder portals;
    // Portal entries keep portal_table's order, so Ctrl+1 to Ctrl+3 follow delivery, admin and
    // pay.
    for (const auto& row : portal_table) portals.add(item(app, row.menu_id, row.text, row.accelerator));
    if (portals.failed()) return std::unexpected(portals.error());
    auto reload = item(app, "menu_reload", reload_entry_text, "Ctrl+R");
    if (!reload) return std::unexpected(reload.error());
    auto fullscreen = create_fullscreen_menu_item(app);
    if (!fullscreen) return std::unexpected(fullscreen.error());
    auto view_separator = shell::menu_new_separator(app);
    if (!view_separator) return std::unexpected(view_separator.error());

    // The View menu shows full screen first, then the separator, then reload, whatever order they
    // were created in.
    auto view_menu = shell::menu_new_submenu(app, "View", {*fullscreen, *view_separator, *reload});
    if (!view_menu) return std::unexpected(view_menu.error());
    auto portals_menu = shell::menu_new_submenu(app, "Portals", portals.take());
    if (!portals_menu) return std::unexpected(portals_menu.error());

    auto bar = shell::menu_new_menu(app, {*file_menu, *edit_menu, *view_menu, *portals_menu});
    if (!bar) return std::unexpected(bar.error());
    // Nothing reaches the window until every submenu and the bar itself were built.
    auto installed = shell::app_install_menu_bar(app, std::move(*bar));
    if (!installed) return std::unexpected(installed.error());
    return {};
}

shell::Status create_tray_icon(shell::DesktopApp& app) {
    MenuBuilder entries;
    // Tray entries carry no accelerators, and their ids are the tray_id values that
    // handle_tray_menu matches, not the menu ids.
    for (const auto& row : portal_table) entries.add(item(app, row.tray_id, row.text, std::nullopt));
    entries.add(shell::menu_new_separator(app));
    entries.add(item(app, "quit", exit_entry_text, std::nullopt));
    if (entries.failed()) return std::unexpected(entries.error());
    auto menu = shell::menu_new_menu(app, entries.take());
    if (!menu) return std::unexpected(menu.error());
    // The callback captures its own copy of the handle, so it does not rely on the caller's
    // reference.
    auto tray = shell::tray_create(app, std::move(*menu), true,
                                   [handle = app](const std::string& id) { handle_tray_menu(handle, id); });
    if (!tray) return std::unexpected(tray.error());
    return {};
}

// Portal ids are checked first. Print and reload pass an empty portal name, and any id not listed
// here is ignored.
void handle_window_menu(const shell::DesktopApp& app, const std::string& id) {
    for (const auto& row : portal_table) {
        if (id == row.menu_id) {
            switch_portal(app, row.key);
            return;
        }
    }
    if (id == "menu_print") {
        print_portal(app, "");
    } else if (id == "menu_reload") {
        reload_portal(app, "");
    } else if (id == "menu_exit") {
        shell::app_quit(app, 0);
    }
}

void handle_tray_menu(const shell::DesktopApp& app, const std::string& id) {
    for (const auto& row : portal_table) {
        if (id == row.tray_id) {
            switch_portal(app, row.key);
            return;
        }
    }
    // Any other id does nothing.
    if (id == "quit") shell::app_quit(app, 0);
}

}  // namespace velmorant
