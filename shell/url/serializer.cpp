// URL serialisation. See serializer.hpp.
#include "serializer.hpp"

#include <string>

#include "ascii.hpp"
#include "percent_encode.hpp"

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

// https://url.spec.whatwg.org/#windows-drive-letter
bool is_windows_drive_letter(std::string_view text) noexcept {
    return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

// https://url.spec.whatwg.org/#normalized-windows-drive-letter
bool is_normalized_windows_drive_letter(std::string_view text) noexcept {
    return text.size() == 2 && is_ascii_alpha(text[0]) && text[1] == ':';
}

namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

// https://url.spec.whatwg.org/#single-dot-path-segment
bool is_single_dot_segment(std::string_view segment) noexcept {
    return segment == "." || equals_ignoring_ascii_case(segment, "%2e");
}

// https://url.spec.whatwg.org/#double-dot-path-segment
bool is_double_dot_segment(std::string_view segment) noexcept {
    return segment == ".." || equals_ignoring_ascii_case(segment, ".%2e") ||
           equals_ignoring_ascii_case(segment, "%2e.") || equals_ignoring_ascii_case(segment, "%2e%2e");
}

}  // namespace

void UrlBuilder::set_scheme(std::string_view lowered) {
    // Serialiser step 1: url's scheme and U+003A (:).
    href().append(lowered);
    url_.scheme_end_ = here();
    href().push_back(':');
    url_.username_end_ = url_.host_start_ = url_.host_end_ = here();
    scheme_kind_ = classify_scheme(lowered);
}


// Serialiser step 2.2: url's username; if url's password is not the empty
// string, U+003A (:) followed by it; U+0040 (@) if url includes credentials.
void UrlBuilder::append_username_byte(unsigned char byte) {
    percent_encode_byte_append(href(), byte, EncodeSet::userinfo);
    url_.username_end_ = here();
}

void UrlBuilder::append_password_byte(unsigned char byte) {
    if (here() == url_.username_end_) href().push_back(':');
    percent_encode_byte_append(href(), byte, EncodeSet::userinfo);
}



void UrlBuilder::drop_host() {
    std::uint32_t end = url_.host_start_;
    if (end > 0 && href()[end - 1] == '@') --end;
    href().resize(end);
    url_.host_kind_ = UrlHostKind::none;
    url_.port_ = -1;
    path_started_ = false;
    segment_start_ = Url::npos;
    url_.query_start_ = url_.fragment_start_ = Url::npos;
    url_.opaque_path_ = false;
}

void UrlBuilder::set_port(std::uint16_t port) {
    // Serialiser step 2.4: U+003A (:) followed by url's port, serialised.
    url_.port_ = port;
    href().push_back(':');
    char digits[5];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + port % 10);
        port = static_cast<std::uint16_t>(port / 10);
    } while (port != 0);
    while (count > 0) href().push_back(digits[--count]);
}

std::string_view UrlBuilder::host() const noexcept { return url_.view(url_.host_start_, url_.host_end_); }


void UrlBuilder::begin_opaque_path() {
    ensure_path_started();
    url_.opaque_path_ = true;
}



bool UrlBuilder::path_is_empty() const noexcept { return !path_started_ || here() == url_.path_start_; }

void UrlBuilder::end_segment(bool slash) {
    const std::string_view buffer = segment();
    // 2. If buffer is a double-dot URL path segment, then:
    if (is_double_dot_segment(buffer)) {
        href().resize(segment_start_);
        segment_start_ = Url::npos;
        // 1. Shorten url's path.
        shorten_path();
        // 2. If neither c is U+002F (/), nor url is special and c is U+005C
        //    (\), append the empty string to url's path.
        if (!slash) href().push_back('/');
    }
    // 3. Otherwise, if buffer is a single-dot URL path segment and if neither
    //    c is U+002F (/), nor url is special and c is U+005C (\), append the
    //    empty string to url's path.
    else if (is_single_dot_segment(buffer)) {
        href().resize(slash ? segment_start_ : segment_start_ + 1);
    }
    // 4. Otherwise, if buffer is not a single-dot URL path segment, then:
    //    1. If url's scheme is "file", url's path is empty, and buffer is a
    //    Windows drive letter, then replace the second code point in buffer
    //    with U+003A (:). 2. Append buffer to url's path.
    else if (scheme_kind_ == SchemeKind::file && segment_start_ == url_.path_start_ &&
             is_windows_drive_letter(buffer)) {
        href()[segment_start_ + 2] = ':';
    }
    segment_start_ = Url::npos;
}

// https://url.spec.whatwg.org/#shorten-a-urls-path
void UrlBuilder::shorten_path() {
    // 1. Assert: url does not have an opaque path.
    // 2. Let path be url's path.
    ensure_path_started();
    const std::string_view path = url_.view(url_.path_start_, here());
    // 3. If url's scheme is "file", path's size is 1, and path[0] is a
    //    normalized Windows drive letter, then return.
    if (scheme_kind_ == SchemeKind::file && path.size() == 3 && is_normalized_windows_drive_letter(path.substr(1))) {
        return;
    }
    // 4. Remove path's last item, if any.
    const std::size_t last = path.rfind('/');
    if (last != std::string_view::npos) href().resize(url_.path_start_ + last);
}

void UrlBuilder::clear_path() {
    ensure_path_started();
    href().resize(url_.path_start_);
}


void UrlBuilder::drop_query() {
    if (url_.query_start_ == Url::npos) return;
    href().resize(url_.query_start_);
    url_.query_start_ = Url::npos;
}


void UrlBuilder::copy_authority(const Url& base) {
    // Everything before the path; a URL without a host has nothing between
    // its scheme and its path but maybe the serialiser's "/.".
    const std::uint32_t end = base.has_host() ? base.path_start_ : base.scheme_end_ + 1;
    href().assign(base.href_, 0, end);
    url_.scheme_end_ = base.scheme_end_;
    url_.username_end_ = base.username_end_;
    url_.host_start_ = base.host_start_;
    url_.host_end_ = base.host_end_;
    url_.port_ = base.port_;
    url_.host_kind_ = base.host_kind_;
    url_.query_start_ = url_.fragment_start_ = Url::npos;
    url_.opaque_path_ = false;
    scheme_kind_ = classify_scheme(base.scheme());
    path_started_ = false;
    segment_start_ = Url::npos;
}

void UrlBuilder::copy_path(const Url& base) {
    ensure_path_started();
    href().append(base.path());
    url_.opaque_path_ = base.opaque_path_;
}

void UrlBuilder::copy_query(const Url& base) {
    if (!base.has_query()) return;
    begin_query();
    href().append(base.query());
}

std::string_view UrlBuilder::first_segment(const Url& base) noexcept {
    std::string_view path = base.path();
    if (base.has_opaque_path() || path.empty()) return {};
    path.remove_prefix(1);
    return path.substr(0, path.find('/'));
}

bool UrlBuilder::finish(Url& out) {
    ensure_path_started();
    // 3. If url's host is null, url does not have an opaque path, url's
    //    path's size is greater than 1, and url's path[0] is the empty
    //    string, then append U+002F (/) followed by U+002E (.) to output.
    if (!has_host() && !url_.opaque_path_ && url_.view(url_.path_start_, url_.path_end()).starts_with("//")) {
        href().insert(url_.path_start_, "/.");
        url_.path_start_ += 2;
        if (url_.query_start_ != Url::npos) url_.query_start_ += 2;
        if (url_.fragment_start_ != Url::npos) url_.fragment_start_ += 2;
    }
    if (href().size() >= Url::npos) return false;
    out = std::move(url_);
    return true;
}

}  // namespace shell::detail
