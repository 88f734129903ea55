// The scripts the shell puts into every web view.
#include <cstdint>
#include <random>

#include "core.hpp"
#include "page_api.hpp"

namespace shell::detail {
namespace {

// Each occurrence of this token in a script is replaced with the page key.
constexpr std::string_view page_key_placeholder = "@SHELL_PAGE_KEY@";

// Searching resumes after the inserted key, so a key cannot be matched again. For example,
// "a@SHELL_PAGE_KEY@b" with key "k1" gives "ak1b".
std::string with_page_key(std::string_view script, std::string_view page_key) {
    std::string text(script);
    for (auto at = text.find(page_key_placeholder); at != std::string::npos;
         at = text.find(page_key_placeholder, at + page_key.size())) {
        text.replace(at, page_key_placeholder.size(), page_key);
    }
    return text;
}

}  // namespace

// The order is: page API scripts, only when there is a context with global_page_api set; the
// drag-regions script, always; then the navigation script, only when navigation_handler is true.
std::vector<std::string> core_page_scripts(const AppCore& core, std::string_view page_key,
                                           bool navigation_handler) {
    std::vector<std::string> scripts;
    if (core.context && core.context->config.global_page_api) {
        for (auto script : core.context->page_api_scripts) scripts.push_back(with_page_key(script, page_key));
    }
    scripts.emplace_back(page::drag_regions_script());
    if (navigation_handler) scripts.push_back(with_page_key(page::navigation_script(), page_key));
    return scripts;
}

// Four random 32-bit words each give 8 hex digits, lowest nibble first, making a 32-character key.
std::string core_new_page_key() {
    static constexpr char digits[] = "0123456789abcdef";
    std::random_device random;
    std::string key;
    for (int i = 0; i < 4; ++i) {
        for (std::uint32_t word = random(), n = 0; n < 8; ++n, word >>= 4) key += digits[word & 0xF];
    }
    return key;
}

}  // namespace shell::detail
