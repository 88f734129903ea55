// Start-up roads of the core, shared by the loop (app_run) and by test
// drivers that start an application without entering the loop.
#pragma once

#include <string>

#include "core.hpp"

namespace shell::detail {

// Takes the context and builds the application in the driver.
Status core_build(AppCore& core, ApplicationContext context);

// The loop's ready step: creates the declared windows and runs the setup
// hook once. The error text is the whole stop message ("Failed to setup app: …").
Status core_ready(AppCore& core);

// Drops every handler and hook the application holds: they keep copies of
// its handle, and dropping them leaves nothing of it unreachable at the end.
void core_release_handlers(AppCore& core);

// Writes the message to standard error and ends the process with code 101.
[[noreturn]] void fatal_stop(const std::string& message);

// Takes the proportions of a view's rectangle to its window's client area.
void core_renew_proportions(AppCore& core, std::string_view pane);

std::shared_ptr<AppCore> core_system_app() noexcept;

}  // namespace shell::detail
