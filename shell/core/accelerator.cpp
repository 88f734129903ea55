// The shell's shortcut syntax: modifier names and one key joined by "+",
// compared without regard to letter case ("Ctrl+P", "Alt+F4", "CmdOrCtrl+1").
#include <algorithm>
#include <array>
#include <cctype>

#include "shell/app.hpp"

namespace shell {
namespace {

// Upper-cases through unsigned char, so bytes above 127 reach toupper as valid values. It drives
// every case-insensitive comparison below.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Named keys, upper case, mapped to the form the drivers receive.
constexpr std::array<std::pair<std::string_view, std::string_view>, 30> named_keys{{
    {"ENTER", "Enter"},       {"RETURN", "Enter"},      {"ESCAPE", "Escape"},   {"ESC", "Escape"},
    {"SPACE", "Space"},       {"TAB", "Tab"},           {"BACKSPACE", "Backspace"},
    {"DELETE", "Delete"},     {"DEL", "Delete"},        {"INSERT", "Insert"},   {"HOME", "Home"},
    {"END", "End"},           {"PAGEUP", "PageUp"},     {"PAGEDOWN", "PageDown"},
    {"UP", "Up"},             {"DOWN", "Down"},         {"LEFT", "Left"},       {"RIGHT", "Right"},
    {"ARROWUP", "Up"},        {"ARROWDOWN", "Down"},    {"ARROWLEFT", "Left"},  {"ARROWRIGHT", "Right"},
    {"PLUS", "Plus"},         {"MINUS", "Minus"},       {"EQUAL", "Equal"},     {"COMMA", "Comma"},
    {"PERIOD", "Period"},     {"SLASH", "Slash"},       {"BACKQUOTE", "Backquote"},
    {"PRINTSCREEN", "PrintScreen"},
}};

// Accepts one letter or digit, returned upper-cased so that "p" gives "P". It also accepts F1 to
// F24, or a name from named_keys, which comes back in its canonical spelling.
std::optional<std::string> parse_key(std::string_view token) {
    const std::string key = upper(token);
    if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) return key;
    if (key.size() >= 2 && key[0] == 'F' &&
        std::all_of(key.begin() + 1, key.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        const int number = std::stoi(key.substr(1));
        // A leading zero is refused, so "F05" fails although it reads as 5; "F25" fails on range.
        if (number >= 1 && number <= 24 && key[1] != '0') return key;
        return std::nullopt;
    }
    for (const auto& [name, canonical] : named_keys) {
        if (key == name) return std::string(canonical);
    }
    return std::nullopt;
}

}  // namespace

// Modifiers may come in any order, but the key must be last because any part after it fails. So
// "P+Ctrl" is refused, while "ctrl+shift+f4" gives ctrl, shift and the key "F4".
Result<Accelerator> accelerator_parse(std::string_view text) {
    Accelerator accelerator;
    bool have_key = false;
    std::size_t start = 0;
    // The <= lets one more pass run after a trailing "+", whose empty part then fails. An empty
    // text fails the same way. A literal "+" key can only be written as "Plus".
    while (start <= text.size()) {
        std::size_t plus = text.find('+', start);
        std::string_view token = text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
        if (token.empty()) return fail("invalid shortcut \"" + std::string(text) + "\": empty part");
        if (have_key) return fail("invalid shortcut \"" + std::string(text) + "\": more than one key");
        const std::string name = upper(token);
        if (name == "CTRL" || name == "CONTROL") {
            accelerator.ctrl = true;
        } else if (name == "CMDORCTRL" || name == "COMMANDORCONTROL" || name == "CMDORCONTROL" ||
                   name == "COMMANDORCTRL") {
            // The combined command-or-control names set ctrl only, the same as Ctrl.
            accelerator.ctrl = true;
        } else if (name == "ALT" || name == "OPTION") {
            accelerator.alt = true;
        } else if (name == "SHIFT") {
            accelerator.shift = true;
        } else if (name == "SUPER" || name == "META" || name == "CMD" || name == "COMMAND") {
            accelerator.super = true;
        } else if (auto key = parse_key(token)) {
            accelerator.key = *key;
            have_key = true;
        } else {
            return fail("invalid shortcut \"" + std::string(text) + "\": unknown key " + std::string(token));
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    // Modifiers alone, such as "Ctrl+Shift", are refused.
    if (!have_key) return fail("invalid shortcut \"" + std::string(text) + "\": no key");
    return accelerator;
}

}  // namespace shell
