/*
 * Checks the menu bar and tray menu the workstation builds, what each menu choice does, and how
 * accelerator texts are parsed. The recursive flatten turns a menu tree into indented text lines,
 * so a whole tree is compared against one expected list. Each test case builds a fresh
 * Workstation, so the active portal starts as delivery and every print count starts at zero.
 * Choices go in through the driver's choose_menu, and their effects are read back from the active
 * portal, each pane's scripts and print count, and the driver's quit code.
 */
#include <gtest/gtest.h>

#include "core.hpp"
#include "menus.hpp"
#include "page_scripts.hpp"
#include "switching.hpp"
#include "workstation.hpp"

namespace velmorant {
namespace {

using testing::Workstation;
using Kind = shell::detail::MenuNodeData::Kind;

// "text|id|accelerator" lines of a menu tree, depth-first.
void flatten(const shell::MenuNode& node, std::vector<std::string>& out, const std::string& prefix = "") {
    // The node is dereferenced without a check, so every node passed in, the children included,
    // must hold its data.
    const auto& data = *node.node;
    std::string line = prefix;
    switch (data.kind) {
    case Kind::separator: line += "---"; break;
    // A standard entry is written as its enum value as an integer, then its text; the Edit entries
    // expected below have empty texts, as in "std0:".
    case Kind::standard: line += "std" + std::to_string(static_cast<int>(data.standard)) + ":" + data.text; break;
    case Kind::item: {
        line += data.text + "|" + data.id;
        if (data.accelerator) {
            const auto& a = *data.accelerator;
            // Modifiers are written as single letters in the fixed order C, A, S before the key,
            // so Ctrl+P becomes "CP" and Alt+F4 becomes "AF4"; an item without an accelerator ends
            // at its id.
            line += std::string("|") + (a.ctrl ? "C" : "") + (a.alt ? "A" : "") + (a.shift ? "S" : "") + a.key;
        }
        break;
    }
    case Kind::submenu: line += "[" + data.text + "]"; break;
    case Kind::menu: break;
    }
    if (data.kind != Kind::menu) out.push_back(line);
    // The root menu writes no line and passes its prefix unchanged, so the top-level submenus sit
    // at column zero and their entries two spaces deeper.
    for (const auto& child : data.children) flatten(child, out, data.kind == Kind::menu ? prefix : prefix + "  ");
}

TEST(menus, the_menu_bar_and_the_tray_menu) {
    Workstation ws;
    std::vector<std::string> bar, tray;
    flatten(*ws.driver().menu_bar(), bar);
    flatten(*ws.driver().tray_menu(), tray);
    const std::string d(delivery_entry_text), a(admin_entry_text), p(pay_entry_text);
    EXPECT_EQ(bar, (std::vector<std::string>{
                       "[File]", "  " + std::string(print_entry_text) + "|menu_print|CP", "  ---",
                       "  Exit Velmorant|menu_exit|AF4",
                       "[Edit]", "  std0:", "  std1:", "  ---", "  std2:", "  std3:", "  std4:", "  std5:",
                       "[View]", "  std6:Toggle Full Screen (F11)", "  ---",
                       "  " + std::string(reload_entry_text) + "|menu_reload|CR",
                       "[Portals]", "  " + d + "|menu_delivery|C1", "  " + a + "|menu_admin|C2",
                       "  " + p + "|menu_pay|C3"}));
    // Tray entries carry no accelerators, so each line is only text and id; the tray's exit id is
    // "quit", not "menu_exit".
    EXPECT_EQ(tray, (std::vector<std::string>{d + "|tray_delivery", a + "|tray_admin", p + "|tray_pay", "---",
                                              "Exit Velmorant|quit"}));
    int trays = 0;
    for (const auto& event : ws.driver().events()) {
        if (event.op != "create_tray") continue;
        ++trays;
        // Exactly one tray is created, and each create_tray event must carry the left-click
        // detail.
        EXPECT_EQ(event.detail, "left-click") << "the menu opens on a left click";
    }
    EXPECT_EQ(trays, 1);
}

TEST(menus, both_handlers_hear_every_choice_and_act_on_their_own_ids) {
    struct Case { std::string id; std::string active; std::string reloaded; int printed; };
    // Ids are matched exactly: "MENU_PAY", an unknown id and a standard entry's id leave delivery
    // active and print nothing. Reload and print act on delivery because it is active at start; an
    // empty reloaded field skips the script check.
    const Case cases[] = {
        {"menu_admin", "admin", "", 0},  {"tray_admin", "admin", "", 0}, {"menu_pay", "pay", "", 0},
        {"tray_delivery", "delivery", "", 0}, {"menu_reload", "delivery", "delivery_view", 0},
        {"menu_print", "delivery", "", 1}, {"shell-standard-3", "delivery", "", 0}, {"menu_unknown", "delivery", "", 0},
        {"MENU_PAY", "delivery", "", 0},
    };
    for (const auto& c : cases) {
        Workstation ws;
        ws.driver().choose_menu(c.id);
        EXPECT_EQ(ws.active(), c.active) << c.id;
        if (!c.reloaded.empty()) {
            EXPECT_EQ(ws.pane(c.reloaded).scripts.back(), reload_script) << c.id;
        }
        EXPECT_EQ(ws.pane("delivery_view").prints, c.printed) << c.id;
        // None of these choices quits; only the two exit ids do, as the next tests show.
        EXPECT_FALSE(ws.driver().quit_code().has_value()) << c.id;
    }
}

TEST(menus, print_and_reload_act_on_the_active_portal) {
    Workstation ws;
    switch_portal(ws.app(), "pay");
    ws.driver().choose_menu("menu_print");
    ws.driver().choose_menu("menu_reload");
    EXPECT_EQ(ws.pane("pay_view").prints, 1);
    EXPECT_EQ(ws.pane("pay_view").scripts.back(), reload_script);

    // After a switch to an unknown name the print lands on delivery_view, the same fallback that
    // portal_view_label gives unknown names.
    switch_portal(ws.app(), "no-such-portal");
    ws.driver().choose_menu("menu_print");
    EXPECT_EQ(ws.pane("delivery_view").prints, 1);
}

TEST(menus, both_exits_quit_with_zero) {
    for (const char* id : {"menu_exit", "quit"}) {
        Workstation ws;
        ws.driver().choose_menu(id);
        EXPECT_EQ(ws.driver().quit_code(), 0) << id;
    }
}

TEST(accelerator_parse, the_programs_texts_and_misspellings) {
    // Modifiers are accepted in lower case, and "CmdOrCtrl" is accepted too. Refused: a trailing
    // or leading plus, a misspelt modifier, two keys, empty text, a lone modifier, and F0 or F25.
    for (const char* text : {"Ctrl+P", "Alt+F4", "Ctrl+R", "Ctrl+1", "Ctrl+2", "Ctrl+3", "CmdOrCtrl+Shift+F11", "ctrl+alt+delete"}) {
        EXPECT_TRUE(shell::accelerator_parse(text)) << text;
    }
    for (const char* text : {"Ctrl+", "Crtl+P", "Ctrl+P+Q", "", "+P", "Ctrl++", "F0", "F25", "Ctrl"}) {
        EXPECT_FALSE(shell::accelerator_parse(text)) << text;
    }
    auto p = shell::accelerator_parse("Ctrl+p");
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->ctrl);
    // The key letter is upper-cased: "Ctrl+p" yields key "P".
    EXPECT_EQ(p->key, "P");
}

TEST(menus, a_misspelt_shortcut_leaves_the_entry_without_one) {
    Workstation ws;
    // A shortcut that fails to parse does not stop the item from being made; only its accelerator
    // is left empty.
    auto item = shell::menu_new_item(ws.app(), "x", "X", std::string("Crtl+X"));
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->node->accelerator.has_value());
}

}  // namespace
}  // namespace velmorant
