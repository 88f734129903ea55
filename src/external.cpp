#include "external.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

#include "portal_model.hpp"
#include "shell/os.hpp"
#include "shell/url.hpp"

namespace velmorant {
namespace {

bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Decodes the UTF-8 character starting at `i`; its length in `length`
// (0 for an invalid sequence, which is never white space).
char32_t decode_at(std::string_view text, std::size_t i, std::size_t& length) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    length = 0;
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    char32_t c = lead & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    length = n;
    return c;
}

// The start of the UTF-8 character that ends at `end` (exclusive).
std::size_t char_start_before(std::string_view text, std::size_t end) noexcept {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return start;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) noexcept {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 0;
        const char32_t c = decode_at(text, begin, length);
        if (length == 0 || !is_white_space(c)) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = char_start_before(text, end);
        std::size_t length = 0;
        const char32_t c = decode_at(text, start, length);
        if (length == 0 || start + length != end || !is_white_space(c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

void open_external(std::string_view portal) {
    const BaseUrlSetting& setting = portal == "pay" ? pay_base_url() : portal == "admin" ? admin_base_url()
                                                                                         : delivery_base_url();
    shell::ignore_error(shell::os_open_url(setting.serialisation()));
}

bool LaunchLimit::admit() {
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    // A launch may go while fewer than the limit went, or when the oldest of
    // the last ones lies more than the window back: "within any 2 s" holds
    // both ends.
    std::chrono::steady_clock::time_point& oldest = admitted_[next_];
    if (count_ == launch_limit && now - oldest <= launch_window) {
        if (!std::exchange(dropping_, true)) std::cerr << flood_log_line << std::endl;
        return false;
    }
    oldest = now;
    next_ = (next_ + 1) % launch_limit;
    count_ = std::min(count_ + 1, launch_limit);
    dropping_ = false;
    return true;
}

void LaunchLimit::set_clock(Clock clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

void open_url(const shell::DesktopApp& app, std::string_view url) {
    const std::string_view trimmed = trim_unicode_whitespace(url);
    if (trimmed.empty()) return;
    auto parsed = shell::url_parse(trimmed);
    if (!parsed) return;
    const std::string_view scheme = shell::url_scheme(*parsed);
    if (scheme != "http" && scheme != "https") return;
    // Only what would reach the opener counts.
    if (auto limit = shell::app_find_state<LaunchLimit>(app); limit && !limit->admit()) return;
    shell::ignore_error(shell::os_open_url(shell::url_text(*parsed)));
}

}  // namespace velmorant
