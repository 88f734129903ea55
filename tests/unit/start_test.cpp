/*
 * Death tests for run and run_with. Each injects one failure, at context building, app building,
 * window creation or the setup hook, and checks the exit code 101 and the message. Another test
 * checks that each of the three quit roads exits with 0. One test calls the headless start
 * directly to show that a throwing setup hook fails like one returning an error. Faults are preset
 * on the headless shell before run so the app it builds meets them.
 */
#include <gtest/gtest.h>

#include "context/context.hpp"
#include "lib.hpp"
#include "shell/headless.hpp"
#include "velmorant/assets.hpp"

namespace velmorant {
namespace {

using ::testing::ExitedWithCode;

TEST(run, a_failing_context_builder_ends_with_101_and_no_window) {
    // run_with takes the context builder, and the builder's error text follows the fixed prefix in
    // the exit message.
    EXPECT_EXIT(run_with([](shell::AssetBundle) -> shell::Result<shell::ApplicationContext> {
                    return shell::fail("bad version");
                }),
                ExitedWithCode(101), "generated application context failed during its creation: bad version");
}

TEST(run, an_application_that_cannot_be_built_ends_with_101) {
    // EXPECT_EXIT runs the block in a child process, so the preset fault does not carry over to
    // later tests.
    EXPECT_EXIT(
        {
            shell::headless::preset_fault("build", "no display");
            run();
        },
        ExitedWithCode(101), "^error while running Velmorant Windows application: no display\n");
}

TEST(run, a_missing_window_ends_with_101) {
    EXPECT_EXIT(
        {
            shell::headless::preset_fault("create_window", "cannot create");
            run();
        },
        ExitedWithCode(101), "^Failed to setup app: cannot create\n");
}

TEST(run, a_setup_hook_error_ends_with_101) {
    EXPECT_EXIT(
        {
            shell::headless::preset_fault("create_tray", "no tray");
            run();
        },
        ExitedWithCode(101), "^Failed to setup app: error encountered during setup hook: no tray\n");
}

// A hook that throws has failed: the start stops as for an error it returns.
TEST(start, a_setup_hook_that_throws_stops_the_start) {
    shell::DesktopApp app = create_workstation_app();
    // The hook replaces the one create_workstation_app installs.
    shell::app_set_setup_hook(app, [](shell::DesktopApp&) -> shell::Status { throw std::runtime_error("boom"); });
    auto started = shell::headless::start(app, build_application_context(generated::asset_bundle()).value());
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().text, "Failed to setup app: error encountered during setup hook: boom");
    // The app is shut down even though the start failed.
    shell::headless::shutdown(app);
}

// The three quit roads end the process with 0.
TEST(run, every_quit_road_ends_with_0) {
    // Two roads are menu choices. The third sends the close command as the launcher page would.
    for (const char* road : {"menu_exit", "quit", "close_window"}) {
        EXPECT_EXIT(
            {
                run_with([road](shell::AssetBundle bundle) {
                    auto context = build_application_context(std::move(bundle));
                    // Once the loop runs, choose the road from a helper thread.
                    std::string chosen = road;
                    // The thread waits 200 ms so the event loop is running before it acts. Only
                    // the quit it triggers ends the child process.
                    std::thread([chosen] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(200));
                        shell::headless::with_running_app([chosen](shell::headless::Driver& driver) {
                            if (chosen == "close_window") {
                                driver.send("main", "close_window", std::nullopt);
                            } else {
                                driver.choose_menu(chosen);
                            }
                        });
                    }).detach();
                    // The context goes back to run_with, which starts the app and its loop with
                    // it.
                    return context;
                });
            },
            ExitedWithCode(0), "")
            << road;
    }
}

}  // namespace
}  // namespace velmorant
