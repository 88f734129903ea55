/*
 * Returns the embedded bridge script as the shell's page API script.
 */
#include "page_api.hpp"
#include "shell/builtin.hpp"

namespace shell {

std::string_view page_api_script() noexcept { return page::bridge_script(); }

}  // namespace shell
