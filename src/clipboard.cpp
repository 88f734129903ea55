#include "clipboard.hpp"

#include "external.hpp"
#include "shell/os.hpp"

namespace velmorant {

bool is_valid_utf8(std::string_view bytes) noexcept {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t n;
        char32_t min;
        char32_t c;
        if ((b0 & 0xE0) == 0xC0) {
            n = 2, min = 0x80, c = b0 & 0x1F;
        } else if ((b0 & 0xF0) == 0xE0) {
            n = 3, min = 0x800, c = b0 & 0x0F;
        } else if ((b0 & 0xF8) == 0xF0) {
            n = 4, min = 0x10000, c = b0 & 0x07;
        } else {
            return false;
        }
        if (i + n > bytes.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            c = (c << 6) | (b & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

std::string read_clipboard() {
    auto text = shell::os_read_clipboard_text();
    if (!text || !is_valid_utf8(*text)) return "";
    return std::string(trim_unicode_whitespace(*text));
}

}  // namespace velmorant
