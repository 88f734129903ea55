// URL serialisation. See serializer.hpp.
#include "serializer.hpp"

#include <string>

#include "ipv4.hpp"
#include "ipv6.hpp"

namespace shell::detail {

SchemeKind classify_scheme(std::string_view scheme) noexcept {
    switch (scheme.size()) {
    case 2:
        if (scheme == "ws") return SchemeKind::ws;
        break;
    case 3:
        if (scheme == "ftp") return SchemeKind::ftp;
        if (scheme == "wss") return SchemeKind::wss;
        break;
    case 4:
        if (scheme == "http") return SchemeKind::http;
        if (scheme == "file") return SchemeKind::file;
        break;
    case 5:
        if (scheme == "https") return SchemeKind::https;
        break;
    default:
        break;
    }
    return SchemeKind::other;
}

std::uint16_t default_port(SchemeKind kind) noexcept {
    switch (kind) {
    case SchemeKind::ftp: return 21;
    case SchemeKind::http: return 80;
    case SchemeKind::https: return 443;
    case SchemeKind::ws: return 80;
    case SchemeKind::wss: return 443;
    case SchemeKind::file:
    case SchemeKind::other: return 0;
    }
    return 0;
}

namespace {

UrlHostKind host_kind_of(const Host& host) noexcept {
    switch (host.index()) {
    case 0: return UrlHostKind::domain;
    case 1: return UrlHostKind::ipv4;
    case 2: return UrlHostKind::ipv6;
    case 3: return UrlHostKind::opaque;
    default: return UrlHostKind::empty;
    }
}

}  // namespace

// https://url.spec.whatwg.org/#concept-url-serializer
std::optional<Url> UrlBuilder::build(const UrlRecord& url) {
    Url result;
    std::string& output = result.href_;
    std::size_t estimate = url.scheme.size() + url.username.size() + url.password.size() + 32 +
                           (url.has_opaque_path ? url.opaque_path.size() : 0) +
                           (url.query ? url.query->size() : 0) + (url.fragment ? url.fragment->size() : 0);
    for (const auto& segment : url.path) estimate += segment.size() + 1;
    if (estimate >= Url::npos) return std::nullopt;
    output.reserve(estimate);
    auto here = [&] { return static_cast<std::uint32_t>(output.size()); };

    // 1. Let output be url's scheme and U+003A (:) concatenated.
    output += url.scheme;
    result.scheme_end_ = here();
    output.push_back(':');
    // 2. If url's host is non-null:
    if (url.host) {
        // 1. Append "//" to output.
        output += "//";
        // 2. If url includes credentials, then: 1. Append url's username to
        //    output. 2. If url's password is not the empty string, then
        //    append U+003A (:), followed by url's password, to output.
        //    3. Append U+0040 (@) to output.
        output += url.username;
        result.username_end_ = here();
        if (!url.password.empty()) {
            output.push_back(':');
            output += url.password;
        }
        if (url.includes_credentials()) output.push_back('@');
        // 3. Append url's host, serialized, to output.
        result.host_start_ = here();
        serialize_host(output, *url.host);
        result.host_end_ = here();
        result.host_kind_ = host_kind_of(*url.host);
        // 4. If url's port is non-null, append U+003A (:) followed by url's
        //    port, serialized, to output.
        if (url.port) {
            output.push_back(':');
            output += std::to_string(*url.port);
            result.port_ = *url.port;
        }
    } else {
        result.username_end_ = result.host_start_ = result.host_end_ = here();
    }
    // 3. If url's host is null, url does not have an opaque path, url's
    //    path's size is greater than 1, and url's path[0] is the empty
    //    string, then append U+002F (/) followed by U+002E (.) to output.
    if (!url.host && !url.has_opaque_path && url.path.size() > 1 && url.path[0].empty()) output += "/.";
    // 4. Append the result of URL path serializing url to output.
    // https://url.spec.whatwg.org/#url-path-serializer: the opaque path, or
    // U+002F (/) followed by each segment.
    result.path_start_ = here();
    result.opaque_path_ = url.has_opaque_path;
    if (url.has_opaque_path) {
        output += url.opaque_path;
    } else {
        for (const auto& segment : url.path) {
            output.push_back('/');
            output += segment;
        }
    }
    // 5. If url's query is non-null, append U+003F (?), followed by url's
    //    query, to output.
    if (url.query) {
        result.query_start_ = here();
        output.push_back('?');
        output += *url.query;
    }
    // 6. If exclude fragment is false and url's fragment is non-null, then
    //    append U+0023 (#), followed by url's fragment, to output.
    if (url.fragment) {
        result.fragment_start_ = here();
        output.push_back('#');
        output += *url.fragment;
    }
    // 7. Return output.
    if (output.size() >= Url::npos) return std::nullopt;
    return result;
}

UrlRecord UrlBuilder::to_record(const Url& url) {
    UrlRecord record;
    record.set_scheme(url.scheme());
    record.username.assign(url.username());
    record.password.assign(url.password());
    std::string_view host = url.host();
    switch (url.host_kind()) {
    case UrlHostKind::none:
        break;
    case UrlHostKind::domain:
        record.host = Host{Domain{std::string(host)}};
        break;
    case UrlHostKind::ipv4:
        record.host = Host{Ipv4Address{parse_ipv4_address(host).value_or(0)}};
        break;
    case UrlHostKind::ipv6:
        record.host = Host{Ipv6Address{parse_ipv6_address(host.substr(1, host.size() - 2)).value_or(Ipv6Pieces{})}};
        break;
    case UrlHostKind::opaque:
        record.host = Host{OpaqueHost{std::string(host)}};
        break;
    case UrlHostKind::empty:
        record.host = Host{EmptyHost{}};
        break;
    }
    record.port = url.port();
    record.has_opaque_path = url.has_opaque_path();
    std::string_view path = url.path();
    if (record.has_opaque_path) {
        record.opaque_path.assign(path);
    } else if (!path.empty()) {
        // "/" followed by each segment; segments never hold "/".
        path.remove_prefix(1);
        while (true) {
            std::size_t slash = path.find('/');
            record.path.emplace_back(path.substr(0, slash));
            if (slash == std::string_view::npos) break;
            path.remove_prefix(slash + 1);
        }
    }
    if (url.has_query()) record.query.emplace(url.query());
    if (url.has_fragment()) record.fragment.emplace(url.fragment());
    return record;
}

}  // namespace shell::detail
