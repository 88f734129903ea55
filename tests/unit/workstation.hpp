// A workstation on the headless shell, set up as the program sets itself up.
#pragma once

#include <gtest/gtest.h>

#include "commands.hpp"
#include "context/context.hpp"
#include "lib.hpp"
#include "portal_model.hpp"
#include "setup.hpp"
#include "shell/headless.hpp"
#include "velmorant/assets.hpp"

namespace velmorant::testing {

class Workstation {
public:
    // Faults given here are in place before the setup runs.
    explicit Workstation(std::vector<std::string> faults = {}, bool run_setup = true)
        : app_(create_workstation_app()) {
        if (!run_setup) shell::app_set_setup_hook(app_, nullptr);
        for (auto& fault : faults) driver().fail(fault);
        auto context = build_application_context(generated::asset_bundle());
        EXPECT_TRUE(context.has_value());
        started_ = shell::headless::start(app_, std::move(*context));
    }
    ~Workstation() {
        driver().pump();
        // Helper threads still sleeping find the loop closed and end.
        driver().fail("post");
        shell::headless::shutdown(app_);
    }
    Workstation(const Workstation&) = delete;
    Workstation& operator=(const Workstation&) = delete;

    shell::DesktopApp& app() { return app_; }
    shell::headless::Driver& driver() { return shell::headless::driver(app_); }
    const shell::Status& started() const { return started_; }

    shell::headless::PaneState pane(std::string_view label) {
        auto state = driver().pane(label);
        EXPECT_TRUE(state.has_value()) << label;
        return state.value_or(shell::headless::PaneState{});
    }
    std::string active() { return shell::app_find_state<ActivePortal>(app_)->read(); }
    // The page command as the launcher page sends it.
    shell::headless::Reply command(std::string_view name, std::optional<shell::Json> args = std::nullopt) {
        return driver().send("main", name, std::move(args));
    }
    // What happened to the views, in order, as "op target" lines.
    std::vector<std::string> ops(std::initializer_list<std::string_view> kinds = {}) {
        std::vector<std::string> out;
        for (const auto& event : driver().events()) {
            bool wanted = kinds.size() == 0;
            for (auto kind : kinds) wanted = wanted || event.op == kind;
            if (wanted) out.push_back(event.op + " " + event.target);
        }
        return out;
    }

private:
    shell::DesktopApp app_;
    shell::Status started_;
};

}  // namespace velmorant::testing
