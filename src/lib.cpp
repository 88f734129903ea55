/*
 * Starts the workstation. create_workstation_app builds the shell application with its
 * ActivePortal and LaunchLimit state, the command dispatcher and the setup hook. run_with then
 * builds the application context from the embedded asset bundle on a dedicated thread, joins it,
 * and hands the finished context to the shell's event loop. Every failure on this path goes
 * through fatal_stop, so the process leaves with exit code 101 instead of returning.
 */
#include "lib.hpp"

#include "commands.hpp"
#include "context/context.hpp"
#include "external.hpp"
#include "fatal.hpp"
#include "portal_model.hpp"
#include "setup.hpp"
#include "shell/os.hpp"
#include "velmorant/assets.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace velmorant {

inline constexpr std::size_t context_stack_bytes = 8 * 1024 * 1024;

void fatal_stop(const std::string& message) {
    std::cerr << message << std::endl;
    // std::_Exit skips atexit handlers and C stream flushing, so all open C streams are flushed by
    // hand first; endl has already flushed cerr.
    std::fflush(nullptr);
    std::_Exit(101);
}

namespace {

shell::ApplicationContext context_thread_body(const ContextBuilder& builder, shell::AssetBundle bundle) {
    auto context = builder(std::move(bundle));
    if (!context) throw std::runtime_error(context.error().text);
    return std::move(*context);
}

}  // namespace

shell::DesktopApp create_workstation_app() {
    shell::DesktopApp app = shell::app_create();
    shell::app_register_state(app, std::make_shared<ActivePortal>("delivery"));
    shell::app_register_state(app, std::make_shared<LaunchLimit>());
    shell::app_set_command_dispatcher(app, dispatch_command);
    shell::app_set_setup_hook(app, setup_workstation);
    return app;
}

void run_with(ContextBuilder builder) {
    // 1–4. The application, its state, dispatcher and setup hook.
    shell::DesktopApp app = create_workstation_app();

    // 5. The embedded launcher assets.
    shell::AssetBundle bundle = generated::asset_bundle();

    // 6. The context, on its own thread with an 8 MiB stack.
    auto thread = shell::spawn_named_thread<shell::ApplicationContext>(
        "generated app context", context_stack_bytes,
        [builder = std::move(builder), bundle = std::move(bundle)]() mutable {
            return context_thread_body(builder, std::move(bundle));
        });
    // Both a thread that cannot start and a builder that failed inside it stop the process, each
    // with its own message.
    if (!thread) fatal_stop("unable to create thread with 8MiB stack: " + thread.error().text);
    auto context = thread->join();
    if (!context) fatal_stop("the generated application context failed during its creation: " + context.error().text);

    // 7. The loop; it returns only when the application cannot be built.
    shell::Error error = shell::app_run(app, std::move(*context));
    fatal_stop("error while running Velmorant Windows application: " + error.text);
}

void run() { run_with(build_application_context); }

int program_entry() {
    run();
    return 0;
}

}  // namespace velmorant
