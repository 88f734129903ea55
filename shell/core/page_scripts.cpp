// The scripts the shell puts into every web view.
#include "core.hpp"
#include "page_api.hpp"

namespace shell::detail {

std::vector<std::string> core_page_scripts(const AppCore& core) {
    std::vector<std::string> scripts;
    if (core.context && core.context->config.global_page_api) {
        for (auto script : core.context->page_api_scripts) scripts.emplace_back(script);
    }
    scripts.emplace_back(page::drag_regions_script());
    return scripts;
}

}  // namespace shell::detail
