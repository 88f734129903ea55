// Accelerated compositing: the choice from the display's GL renderer, the
// run-time setting that forces either, and the choice reaching every view.
#include <glib.h>

#include <optional>
#include <string>

#include "../gtk_driver.hpp"
#include "fixture.hpp"

namespace gtk_tests {
namespace {

using shell::gtk::choose_compositing;
using shell::gtk::renders_in_software;

TEST(compositing, software_renderers_are_told_from_hardware_ones) {
    struct Case {
        const char* renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Google SwiftShader", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        // Hardware drivers built on LLVM name it too; only llvmpipe is the CPU.
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"virgl (Intel(R) Xe Graphics)", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(renders_in_software(c.renderer), c.software) << c.renderer;
    }
}

// Sets SHELL_COMPOSITING for one scope and puts back what was there.
class Setting {
public:
    explicit Setting(const char* value) {
        if (const char* old = g_getenv("SHELL_COMPOSITING")) old_ = old;
        g_setenv("SHELL_COMPOSITING", value, TRUE);
    }
    ~Setting() {
        if (old_) {
            g_setenv("SHELL_COMPOSITING", old_->c_str(), TRUE);
        } else {
            g_unsetenv("SHELL_COMPOSITING");
        }
    }

private:
    std::optional<std::string> old_;
};

TEST(compositing, the_run_time_setting_forces_either_way) {
    STARTED_SHELL(shell);
    GdkDisplay* display = gdk_display_get_default();
    {
        Setting on("on");
        EXPECT_TRUE(choose_compositing(display).accelerated);
    }
    {
        Setting off("OFF");
        EXPECT_FALSE(choose_compositing(display).accelerated);
    }
    // The X server of the tests (Xvfb) has no GPU and offers no direct
    // rendering: its GL is Mesa's llvmpipe, known without loading it.
    for (const char* value : {"auto", "", "sometimes"}) {
        Setting automatic(value);
        const auto choice = choose_compositing(display);
        EXPECT_FALSE(choice.accelerated) << value;
        EXPECT_NE(choice.reason.find("software"), std::string::npos) << choice.reason;
        EXPECT_NE(choice.reason.find("without direct rendering"), std::string::npos) << choice.reason;
    }
}

// Without accelerated compositing the engine is told to keep GL out of this
// process (its frame renderer is the one part that uses it here).
TEST(compositing, turned_off_it_turns_the_engines_gl_frame_renderer_off_too) {
    STARTED_SHELL(shell);
    ASSERT_FALSE(choose_compositing(gdk_display_get_default()).accelerated);
    EXPECT_STREQ(g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
}

TEST(compositing, every_view_uses_the_choice_made_at_start) {
    STARTED_SHELL(shell);
    const auto expected = choose_compositing(gdk_display_get_default()).accelerated
                              ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                              : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    for (const char* label : {"main", "portal", "foreign"}) {
        SCOPED_TRACE(label);
        WebKitWebView* view = shell.web_view(label);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view)), expected);
    }
}

}  // namespace
}  // namespace gtk_tests
