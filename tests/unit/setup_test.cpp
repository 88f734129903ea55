/*
 * Checks setup_workstation: how the portal views are sized from the display scale and client size,
 * which panes and menus exist after a normal start, what each injected fault leaves behind, and
 * the error text when the main window is missing. A Workstation built without running setup lets
 * prepare set the scale and size before setup_workstation is called directly.
 */
#include <gtest/gtest.h>

#include "layout.hpp"
#include "workstation.hpp"

namespace velmorant {
namespace {

using testing::Workstation;

// One sizing case: the geometry fed to the driver and the logical size every portal view must get.
struct Geometry {
    double scale;              // 0: unreadable
    std::uint32_t width;       // 0 with height 0: unreadable
    std::uint32_t height;
    double expected_width;
    double expected_height;
};

// The window's scale and client size before the setup reads them.
void prepare(Workstation& ws, const Geometry& g) {
    auto& d = ws.driver();
    if (g.scale == 0) d.fail("display_scale"); else d.set_scale("main", g.scale);
    // A zero width makes reading the client size fail, and height is then ignored.
    if (g.width == 0) d.fail("client_size"); else d.resize("main", {g.width, g.height});
}

TEST(setup_workstation, sizes_the_views_from_scale_and_client_area) {
    // Sizes are logical pixels minus 48 at the top: 2160 × 1350 at 1.5 gives 1440 × 900, and 900 −
    // 48 = 852. A height of 140 gives 100 rather than 92, so 100 is a floor. An unreadable size
    // falls back to 2880 × 1840 physical, so at 2.0 that is 1440 × (920 − 48). With both
    // unreadable the case expects 2880 × 1792, the fallback read as scale 1.
    const Geometry cases[] = {
        {1.5, 2160, 1350, 1440, 852},
        {1.0, 1440, 900, 1440, 852},
        {1.0, 1440, 140, 1440, 100},   // not 92
        {2.0, 0, 0, 1440, 872},        // unreadable size: 2880 × 1840 physical
        {0, 0, 0, 2880, 1792},         // both unreadable
    };
    for (const auto& g : cases) {
        // Setup is held back so prepare can set the geometry before setup_workstation reads it.
        Workstation ws({}, false);
        prepare(ws, g);
        ASSERT_TRUE(setup_workstation(ws.app()));
        for (auto label : {"delivery_view", "admin_view", "pay_view"}) {
            auto pane = ws.pane(label);
            EXPECT_DOUBLE_EQ(pane.size.width, g.expected_width) << label << " at scale " << g.scale;
            EXPECT_DOUBLE_EQ(pane.size.height, g.expected_height) << label << " at scale " << g.scale;
            EXPECT_DOUBLE_EQ(pane.position.x, 0);
            // The 48 here is the same offset taken off each height above.
            EXPECT_DOUBLE_EQ(pane.position.y, 48);
        }
    }
}

TEST(setup_workstation, shows_only_the_delivery_portal_with_the_adapter_and_its_url) {
    Workstation ws;
    ASSERT_TRUE(ws.started()) << ws.started().error().text;
    // Panes are created in this order, with the launcher pane first.
    EXPECT_EQ(ws.driver().pane_labels(),
              (std::vector<std::string>{"main", "delivery_view", "admin_view", "pay_view"}));
    EXPECT_TRUE(ws.pane("delivery_view").visible);
    EXPECT_FALSE(ws.pane("admin_view").visible);
    EXPECT_FALSE(ws.pane("pay_view").visible);
    // Both other views are hidden before the delivery view is shown.
    EXPECT_EQ(ws.ops({"hide", "show"}),
              (std::vector<std::string>{"hide admin_view", "hide pay_view", "show delivery_view"}));
    for (const auto& row : portal_table) {
        auto pane = ws.pane(row.view_label);
        EXPECT_EQ(pane.url, row.base_url().serialisation());
        EXPECT_EQ(pane.init_script, generated::portal_adapter_script());
        EXPECT_TRUE(pane.init_script_top_frame_only);
    }
    EXPECT_TRUE(ws.driver().menu_bar().has_value());
    EXPECT_TRUE(ws.driver().tray_menu().has_value());
    EXPECT_EQ(ws.active(), "delivery");
}

// Each failure of the setup and what it leaves behind.
TEST(setup_workstation, failure_table) {
    struct Row {
        std::string fault;
        bool fails;
        std::size_t views;       // portal views that exist afterwards
        bool menu_bar;
        bool tray;
    };
    // Creation stops at the failing view, so a delivery_view fault leaves no views and a pay_view
    // fault leaves two. Hide and show faults do not fail the setup. Menu faults stop it before the
    // menu bar is installed. Tray faults leave the bar but no tray.
    const Row rows[] = {
        {"add_pane:delivery_view", true, 0, false, false},
        {"add_pane:pay_view", true, 2, false, false},
        {"hide:admin_view", false, 3, true, true},
        {"show:delivery_view", false, 3, true, true},
        {"menu_new_item:menu_print", true, 3, false, false},
        {"menu_new_submenu:View", true, 3, false, false},
        {"menu_new_standard_item:", true, 3, false, false},
        {"install_menu_bar", true, 3, false, false},
        {"menu_new_item:tray_pay", true, 3, true, false},
        {"create_tray", true, 3, true, false},
    };
    for (const auto& row : rows) {
        Workstation ws({row.fault});
        EXPECT_EQ(!ws.started().has_value(), row.fails) << row.fault;
        if (row.fails) {
            // rfind with position 0 tests that the text starts with this prefix.
            EXPECT_EQ(ws.started().error().text.rfind("Failed to setup app: error encountered during setup hook: ", 0), 0u)
                << ws.started().error().text;
        }
        // The launcher pane is subtracted, so only portal views are counted.
        EXPECT_EQ(ws.driver().pane_labels().size() - 1, row.views) << row.fault;
        EXPECT_EQ(ws.driver().menu_bar().has_value(), row.menu_bar) << row.fault;
        EXPECT_EQ(ws.driver().tray_menu().has_value(), row.tray) << row.fault;
        // The menu-bar handler is subscribed only once the tray exists.
        ws.driver().choose_menu("menu_pay");
        EXPECT_EQ(ws.active(), row.tray ? "pay" : "delivery") << row.fault;
    }
}

TEST(setup_workstation, missing_window_is_reported) {
    Workstation ws({"create_window"}, false);
    EXPECT_FALSE(ws.started());
    // With setup off, the create_window fault still fails the start with the fault's own text.
    EXPECT_EQ(ws.started().error().text, "Failed to setup app: injected failure");
    // Calling setup directly then finds no window to work on.
    auto result = setup_workstation(ws.app());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "window not found");
}

}  // namespace
}  // namespace velmorant
