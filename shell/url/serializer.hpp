// The URL record of the URL Standard (https://url.spec.whatwg.org/#concept-url)
// as the parser builds it: straight into its serialisation
// (https://url.spec.whatwg.org/#url-serializing), one href buffer with the
// offsets of shell::Url.
//
// The parser sets the components in the serialiser's order (scheme,
// credentials, host, port, path, query, fragment); where the standard sets
// an earlier component again (a file URL's host, a base URL's components),
// the later ones are not written yet, or are dropped with it. So each
// component is written once, where the serialiser would put it, and
// UrlBuilder is the one place that writes shell::Url's offsets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/url_record.hpp"

namespace shell::detail {

// The special schemes (https://url.spec.whatwg.org/#special-scheme), or other.
enum class SchemeKind : std::uint8_t { other, ftp, file, http, https, ws, wss };

SchemeKind classify_scheme(std::string_view scheme) noexcept;

// https://url.spec.whatwg.org/#default-port; 0 means none (file and
// non-special schemes).
std::uint16_t default_port(SchemeKind kind) noexcept;

// https://url.spec.whatwg.org/#windows-drive-letter
bool is_windows_drive_letter(std::string_view text) noexcept;
// https://url.spec.whatwg.org/#normalized-windows-drive-letter
bool is_normalized_windows_drive_letter(std::string_view text) noexcept;

struct UrlBuilder {
public:
    explicit UrlBuilder(std::size_t expected_size) { href().reserve(expected_size); }

    std::string& href() noexcept { return url_.href_; }
    std::size_t size() const noexcept { return url_.href_.size(); }

    // --- scheme
    // Appends the scheme (`lowered`, already ASCII lower case) and ":".
    void set_scheme(std::string_view lowered);
    SchemeKind scheme_kind() const noexcept { return scheme_kind_; }
    std::string_view scheme() const noexcept { return url_.scheme(); }
    bool has_scheme() const noexcept { return !url_.href_.empty(); }
    // https://url.spec.whatwg.org/#is-special
    bool is_special() const noexcept { return scheme_kind_ != SchemeKind::other; }

    // --- credentials and host (the URL's host is non-null from
    // begin_authority on)
    // Appends "//": the credentials and the host follow. (Serialiser step
    // 2.1: the host is non-null.)
    void begin_authority() {
        href() += "//";
        url_.username_end_ = here();
    }
    // The username or password, one byte at a time, percent-encoded.
    void append_username_byte(unsigned char byte);
    void append_password_byte(unsigned char byte);
    // Starts the host ("@" first if there are credentials); the caller
    // appends the serialised host to href() and calls end_host.
    void begin_host() {
        // https://url.spec.whatwg.org/#include-credentials: the username or
        // the password is not the empty string.
        if (here() > url_.scheme_end_ + 3) href().push_back('@');
        url_.host_start_ = here();
    }
    void end_host(UrlHostKind kind) noexcept {
        url_.host_end_ = here();
        url_.host_kind_ = kind;
    }
    // Drops the host (and what follows it) to set another one: begin_host
    // comes next. Credentials stay.
    void drop_host();
    // https://url.spec.whatwg.org/#concept-url-port: appends ":" and the port.
    void set_port(std::uint16_t port);
    bool has_host() const noexcept { return url_.host_kind_ != UrlHostKind::none; }
    // The serialised host (empty if there is none).
    std::string_view host() const noexcept;

    // --- path
    // Starts an opaque path; the caller appends it to href().
    void begin_opaque_path();
    // Starts a path segment: appends "/". The segment is what follows in
    // href(), up to the end. (Serialiser step 4,
    // https://url.spec.whatwg.org/#url-path-serializer: U+002F (/) followed
    // by each segment.)
    void begin_segment() {
        ensure_path_started();
        segment_start_ = here();
        href().push_back('/');
    }
    bool in_segment() const noexcept { return segment_start_ != Url::npos; }
    // The open segment (without its "/").
    std::string_view segment() const noexcept { return url_.view(segment_start_ + 1, here()); }
    // Ends the open segment (the path state's step 1 with it as buffer;
    // `slash` says c is "/", or "\" in a special URL).
    void end_segment(bool slash);
    // https://url.spec.whatwg.org/#shorten-a-urls-path (no open segment).
    void shorten_path();
    // Drops every path segment.
    void clear_path();
    // The path segments are empty (none yet).
    bool path_is_empty() const noexcept;

    // --- query and fragment
    // Starts the query (empty); the caller appends it to href(). (Serialiser
    // step 5: U+003F (?), followed by url's query.)
    void begin_query() {
        ensure_path_started();
        url_.query_start_ = here();
        href().push_back('?');
    }
    // Sets the query to null (nothing may follow it yet).
    void drop_query();
    // Starts the fragment (empty); the caller appends it to href().
    // (Serialiser step 6: U+0023 (#), followed by url's fragment.)
    void begin_fragment() {
        ensure_path_started();
        url_.fragment_start_ = here();
        href().push_back('#');
    }

    // --- from a base URL (whose scheme is this URL's, or none is set yet)
    // Sets scheme, credentials, host and port to the base's.
    void copy_authority(const Url& base);
    // Appends the base's path (a list of segments, or an opaque path).
    void copy_path(const Url& base);
    // Sets the query to the base's.
    void copy_query(const Url& base);
    // The first segment of the base's path (empty if none).
    static std::string_view first_segment(const Url& base) noexcept;

    // The URL, serialised (the serialiser's step 3 is done here). Fails
    // only when the href would not fit the 32-bit offsets.
    bool finish(Url& out);

private:
    void ensure_path_started() noexcept {
        if (path_started_) return;
        path_started_ = true;
        url_.path_start_ = here();
    }
    std::uint32_t here() const noexcept { return static_cast<std::uint32_t>(url_.href_.size()); }

    Url url_;
    SchemeKind scheme_kind_ = SchemeKind::other;
    bool path_started_ = false;
    std::uint32_t segment_start_ = Url::npos;  // the "/" of the open segment
};

}  // namespace shell::detail
