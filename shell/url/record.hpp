// The URL record of the URL Standard, as the parser builds it:
// https://url.spec.whatwg.org/#concept-url
//
// Internal to the parser; the program sees the serialised form (shell::Url).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host.hpp"

namespace shell::detail {

// The special schemes (https://url.spec.whatwg.org/#special-scheme), or other.
enum class SchemeKind : std::uint8_t { other, ftp, file, http, https, ws, wss };

SchemeKind classify_scheme(std::string_view scheme) noexcept;

// https://url.spec.whatwg.org/#default-port; 0 means none (file and
// non-special schemes).
std::uint16_t default_port(SchemeKind kind) noexcept;

struct UrlRecord {
    std::string scheme;
    SchemeKind scheme_kind = SchemeKind::other;
    std::string username;
    std::string password;
    std::optional<Host> host;
    std::optional<std::uint16_t> port;
    // https://url.spec.whatwg.org/#url-opaque-path: a URL path is either a
    // list of segments or, for "opaque path" URLs, one string.
    bool has_opaque_path = false;
    std::string opaque_path;
    std::vector<std::string> path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    void set_scheme(std::string_view text) {
        scheme.assign(text);
        scheme_kind = classify_scheme(scheme);
    }
    // https://url.spec.whatwg.org/#is-special
    bool is_special() const noexcept { return scheme_kind != SchemeKind::other; }
    // https://url.spec.whatwg.org/#include-credentials
    bool includes_credentials() const noexcept { return !username.empty() || !password.empty(); }
};

}  // namespace shell::detail
