// The Url record: one normalised href with component offsets.
// (Owned by the URL parser; see shell/url/.)
//
// A Url holds its serialisation, the href, and where each component of the
// URL record sits in it. Every getter returns a view into href_ and neither
// allocates nor throws. A default-constructed Url is empty (no scheme, no
// host); only the parser makes real ones.
//
//   https://user:pass@example.com:1234/foo/bar?baz#quux
//        |   |    |  |          |    |       |   |
//        |   |    |  host_start_|    |       |   fragment_start_
//        |   |    |             |    |       query_start_
//        |   |    |             |    path_start_
//        |   |    |             host_end_ (":" of the port, if any)
//        |   |    "@" (host_start_ - 1 when there are credentials)
//        |   username_end_ (":" before the password, if any)
//        scheme_end_ (the ":" after the scheme)
//
// - Without a host, host_start_ == host_end_ == username_end_ ==
//   scheme_end_ + 1 and path_start_ follows, after a "/." when the path
//   starts with "//" (the serialiser's step 3).
// - query_start_ and fragment_start_ hold npos when the URL has no query or
//   no fragment; otherwise they index the "?" or the "#".
//
// This header must not include <expected>: the fuzz build (clang 14) uses it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

namespace detail {
struct UrlBuilder;
}

enum class UrlHostKind : std::uint8_t { none, domain, ipv4, ipv6, opaque, empty };

class Url {
public:
    static constexpr std::uint32_t npos = 0xFFFFFFFFu;

    Url() = default;

    const std::string& href() const noexcept { return href_; }
    std::string_view scheme() const noexcept { return view(0, scheme_end_); }
    std::string_view username() const noexcept {
        return has_host() ? view(scheme_end_ + 3, username_end_) : std::string_view{};
    }
    std::string_view password() const noexcept {
        if (!has_host() || username_end_ >= host_start_ || href_[username_end_] != ':') return {};
        return view(username_end_ + 1, host_start_ - 1);
    }
    bool has_host() const noexcept { return host_kind_ != UrlHostKind::none; }
    UrlHostKind host_kind() const noexcept { return host_kind_; }
    // The serialised host; empty when there is none (see has_host()).
    std::string_view host() const noexcept { return view(host_start_, host_end_); }
    std::optional<std::uint16_t> port() const noexcept {
        if (port_ < 0) return std::nullopt;
        return static_cast<std::uint16_t>(port_);
    }
    bool has_opaque_path() const noexcept { return opaque_path_; }
    // The serialised path: the opaque path, or "/" followed by each segment.
    std::string_view path() const noexcept { return view(path_start_, path_end()); }
    bool has_query() const noexcept { return query_start_ != npos; }
    // Without the "?".
    std::string_view query() const noexcept {
        if (!has_query()) return {};
        return view(query_start_ + 1, fragment_start_ != npos ? fragment_start_ : size());
    }
    bool has_fragment() const noexcept { return fragment_start_ != npos; }
    // Without the "#".
    std::string_view fragment() const noexcept {
        if (!has_fragment()) return {};
        return view(fragment_start_ + 1, size());
    }

private:
    friend struct detail::UrlBuilder;

    std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(href_.size()); }
    std::uint32_t path_end() const noexcept {
        if (query_start_ != npos) return query_start_;
        if (fragment_start_ != npos) return fragment_start_;
        return size();
    }
    std::string_view view(std::uint32_t begin, std::uint32_t end) const noexcept {
        return std::string_view(href_).substr(begin, end - begin);
    }

    std::string href_;
    std::uint32_t scheme_end_ = 0;
    std::uint32_t username_end_ = 0;
    std::uint32_t host_start_ = 0;
    std::uint32_t host_end_ = 0;
    std::uint32_t path_start_ = 0;
    std::uint32_t query_start_ = npos;
    std::uint32_t fragment_start_ = npos;
    std::int32_t port_ = -1;
    UrlHostKind host_kind_ = UrlHostKind::none;
    bool opaque_path_ = false;
};

}  // namespace shell
