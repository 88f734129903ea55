#include "clipboard.hpp"

#include <cstdlib>

#include "external.hpp"
#include "shell/os.hpp"

namespace velmorant {

ClipboardReader clipboard_reader() {
#ifdef _WIN32
    return {"powershell",
            {"-NoProfile", "-NonInteractive", "-Command",
             "[Console]::OutputEncoding = [System.Text.Encoding]::UTF8; Get-Clipboard"}};
#else
    // A Wayland session has its own clipboard tool; X11 uses xclip.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) return {"wl-paste", {"--no-newline"}};
    return {"xclip", {"-selection", "clipboard", "-o"}};
#endif
}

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
    const ClipboardReader reader = clipboard_reader();
    auto captured = shell::os_run_capture(reader.program, reader.args);
    // The exit status and standard error are not looked at.
    if (!captured || !is_valid_utf8(captured->out)) return "";
    return std::string(trim_unicode_whitespace(captured->out));
}

}  // namespace velmorant
