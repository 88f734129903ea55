#include <gtest/gtest.h>

#include "lib.hpp"
#include "shell/headless.hpp"

namespace velmorant {
namespace {

// The build's pay_base_url here is "https://pay example.test", which does not parse.
TEST(setup_workstation, an_unparsable_base_url_stops_before_any_view_exists) {
    EXPECT_EXIT(
        {
            std::thread([] {
                // Had the stop not come, the setup would add the views: they
                // are listed as soon as they are there (a slow start, under a
                // sanitizer say, only takes longer to get that far).
                for (int tries = 0; tries < 400; ++tries) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    shell::headless::with_running_app([](shell::headless::Driver& driver) {
                        if (driver.pane_labels().empty()) return;
                        std::fprintf(stderr, "views: %zu\n", driver.pane_labels().size());
                        std::exit(0);
                    });
                }
                std::fprintf(stderr, "neither a stop nor any view\n");
                std::exit(0);
            }).detach();
            run();
        },
        ::testing::ExitedWithCode(101), "^invalid portal base URL setting pay_base_url: \"https://pay example.test\"");
}

}  // namespace
}  // namespace velmorant
