// The basic URL parser. See parser.hpp.
//
// The state machine runs over bytes of valid UTF-8. That is the same as
// running it over code points: every state that looks at a code point only
// compares it with ASCII, and every non-ASCII code point is in every
// percent-encode set, so encoding its bytes one by one gives its UTF-8
// percent-encoding.
#include "parser.hpp"

#include <cstddef>
#include <string>

#include "ascii.hpp"
#include "host.hpp"
#include "percent_encode.hpp"
#include "record.hpp"
#include "serializer.hpp"
#include "utf8.hpp"

namespace shell::detail {

namespace {

// https://url.spec.whatwg.org/#url-parsing: the states of the basic URL parser.
enum class State : std::uint8_t {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

constexpr int eof = -1;

// https://infra.spec.whatwg.org/#c0-control-or-space
bool is_c0_control_or_space(char c) noexcept {
    return static_cast<unsigned char>(c) <= 0x20;
}

// https://infra.spec.whatwg.org/#ascii-tab-or-newline
bool is_ascii_tab_or_newline(char c) noexcept {
    return c == '\t' || c == '\n' || c == '\r';
}

// https://url.spec.whatwg.org/#windows-drive-letter
bool is_windows_drive_letter(std::string_view text) noexcept {
    return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

// https://url.spec.whatwg.org/#normalized-windows-drive-letter
bool is_normalized_windows_drive_letter(std::string_view text) noexcept {
    return text.size() == 2 && is_ascii_alpha(text[0]) && text[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
bool starts_with_windows_drive_letter(std::string_view text) noexcept {
    // 1. its length is greater than or equal to 2;
    // 2. its first two code points are a Windows drive letter;
    // 3. its length is 2 or its third code point is U+002F (/), U+005C (\),
    //    U+003F (?), or U+0023 (#).
    if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
    if (text.size() == 2) return true;
    char third = text[2];
    return third == '/' || third == '\\' || third == '?' || third == '#';
}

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

// https://url.spec.whatwg.org/#shorten-a-urls-path
void shorten_path(UrlRecord& url) {
    // 1. Assert: url does not have an opaque path.
    // 2. Let path be url's path.
    auto& path = url.path;
    // 3. If url's scheme is "file", path's size is 1, and path[0] is a
    //    normalized Windows drive letter, then return.
    if (url.scheme_kind == SchemeKind::file && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
    // 4. Remove path's last item, if any.
    if (!path.empty()) path.pop_back();
}

// The input as the standard's steps 1 to 3 leave it: well-formed UTF-8,
// without leading and trailing C0 control or space, and without ASCII tab
// or newline. `storage` holds the text when it had to be changed.
std::string_view prepare_input(std::string_view input, std::string& storage) {
    if (!is_valid_utf8(input)) {
        storage = utf8_decode_without_bom(input);
        input = storage;
    }
    // 1. ... If input contains any leading or trailing C0 control or space,
    //    invalid-URL-unit validation error. Remove any leading and trailing
    //    C0 control or space from input.
    std::size_t begin = 0;
    std::size_t end = input.size();
    while (begin < end && is_c0_control_or_space(input[begin])) ++begin;
    while (end > begin && is_c0_control_or_space(input[end - 1])) --end;
    input = input.substr(begin, end - begin);
    // 2. If input contains any ASCII tab or newline, invalid-URL-unit
    //    validation error.
    // 3. Remove all ASCII tab or newline from input.
    bool has_tab_or_newline = false;
    for (char c : input) has_tab_or_newline = has_tab_or_newline || is_ascii_tab_or_newline(c);
    if (!has_tab_or_newline) return input;
    std::string cleaned;
    cleaned.reserve(input.size());
    for (char c : input) {
        if (!is_ascii_tab_or_newline(c)) cleaned.push_back(c);
    }
    storage = std::move(cleaned);
    return storage;
}

UrlParseResult failure(UrlError error) { return UrlParseResult{Url{}, error}; }

}  // namespace

std::string_view describe(UrlError error) noexcept {
    switch (error) {
    case UrlError::none: return "no error";
    case UrlError::input_too_long: return "the text is too long for a URL";
    case UrlError::missing_scheme_non_relative_url: return "the text has no scheme and is not a relative URL";
    case UrlError::host_missing: return "the URL has no host";
    case UrlError::host_invalid: return "the URL's host is not valid";
    case UrlError::port_out_of_range: return "the URL's port is out of range";
    case UrlError::port_invalid: return "the URL's port is not a number";
    }
    return "invalid URL";
}

// https://url.spec.whatwg.org/#concept-basic-url-parser
UrlParseResult parse_url(std::string_view raw_input, const Url* base_url) {
    if (raw_input.size() > max_url_input_length) return failure(UrlError::input_too_long);

    // The base URL, read back into a record (only when one is given).
    UrlRecord base_storage;
    const UrlRecord* base = nullptr;
    if (base_url != nullptr) {
        base_storage = UrlBuilder::to_record(*base_url);
        base = &base_storage;
    }

    // 1. If url is not given: 1. Set url to a new URL. 2-3. (Stripping, in
    //    prepare_input.)
    // 2-3. (Tab and newline removal, in prepare_input.)
    UrlRecord url;
    std::string input_storage;
    const std::string_view input = prepare_input(raw_input, input_storage);

    // 4. Let state be state override if given, or scheme start state otherwise.
    State state = State::scheme_start;
    // 5. Set encoding to UTF-8 (the only encoding here).
    // 6. Let buffer be the empty string.
    std::string buffer;
    // 7. Let atSignSeen, insideBrackets, and passwordTokenSeen be false.
    bool at_sign_seen = false;
    bool inside_brackets = false;
    bool password_token_seen = false;
    // 8. Let pointer be a pointer for input.
    //
    // 9. Keep running the following state machine by switching on state. If
    //    after a run pointer points to the EOF code point, go to the next
    //    step. Otherwise, increase pointer by 1 and continue with the state
    //    machine.
    //
    // pointer is a signed index into input; the EOF code point is at
    // pointer == size. "Decrease pointer by 1" is `--pointer` (the loop's
    // increment then brings it back, so the same code point is read again
    // in the new state); "start over" is `pointer = -1`.
    const auto size = static_cast<std::ptrdiff_t>(input.size());
    std::ptrdiff_t pointer = 0;
    auto remaining = [&]() -> std::string_view {
        return pointer + 1 <= size ? input.substr(static_cast<std::size_t>(pointer + 1)) : std::string_view{};
    };
    auto remaining_starts_with = [&](std::string_view prefix) { return remaining().starts_with(prefix); };
    auto from_pointer = [&]() -> std::string_view {
        return pointer < size ? input.substr(static_cast<std::size_t>(pointer)) : std::string_view{};
    };

    for (;; ++pointer) {
        // c is the code point (here: byte) that pointer points to, or eof.
        const int c = pointer < size ? static_cast<unsigned char>(input[static_cast<std::size_t>(pointer)]) : eof;

        switch (state) {
        // -> https://url.spec.whatwg.org/#scheme-start-state
        case State::scheme_start:
            // 1. If c is an ASCII alpha, append c, lowercased, to buffer, and
            //    set state to scheme state.
            if (is_ascii_alpha(c)) {
                buffer.push_back(ascii_lower(static_cast<char>(c)));
                state = State::scheme;
            }
            // 2. Otherwise, if state override is not given, set state to no
            //    scheme state and decrease pointer by 1.
            else {
                state = State::no_scheme;
                --pointer;
            }
            // 3. Otherwise, return failure. (Only with a state override.)
            break;

        // -> https://url.spec.whatwg.org/#scheme-state
        case State::scheme:
            // 1. If c is an ASCII alphanumeric, U+002B (+), U+002D (-), or
            //    U+002E (.), append c, lowercased, to buffer.
            if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
                buffer.push_back(ascii_lower(static_cast<char>(c)));
            }
            // 2. Otherwise, if c is U+003A (:), then:
            else if (c == ':') {
                // 1. If state override is given, then: ... (not given)
                // 2. Set url's scheme to buffer.
                url.set_scheme(buffer);
                // 3. If state override is given, then: ... (not given)
                // 4. Set buffer to the empty string.
                buffer.clear();
                // 5. If url's scheme is "file", then: 1. If remaining does not
                //    start with "//", special-scheme-missing-following-solidus
                //    validation error. 2. Set state to file state.
                if (url.scheme_kind == SchemeKind::file) {
                    state = State::file;
                }
                // 6. Otherwise, if url is special, base is non-null, and base's
                //    scheme is url's scheme: 1. Assert: base is special (and
                //    therefore does not have an opaque path). 2. Set state to
                //    special relative or authority state.
                else if (url.is_special() && base != nullptr && base->scheme == url.scheme) {
                    state = State::special_relative_or_authority;
                }
                // 7. Otherwise, if url is special, set state to special
                //    authority slashes state.
                else if (url.is_special()) {
                    state = State::special_authority_slashes;
                }
                // 8. Otherwise, if remaining starts with an U+002F (/), set
                //    state to path or authority state and increase pointer by 1.
                else if (remaining_starts_with("/")) {
                    state = State::path_or_authority;
                    ++pointer;
                }
                // 9. Otherwise, set url's path to the empty string and set
                //    state to opaque path state.
                else {
                    url.has_opaque_path = true;
                    url.opaque_path.clear();
                    state = State::opaque_path;
                }
            }
            // 3. Otherwise, if state override is not given, set buffer to the
            //    empty string, state to no scheme state, and start over (from
            //    the first code point in input).
            else {
                buffer.clear();
                state = State::no_scheme;
                pointer = -1;
            }
            // 4. Otherwise, return failure. (Only with a state override.)
            break;

        // -> https://url.spec.whatwg.org/#no-scheme-state
        case State::no_scheme:
            // 1. If base is null, or base has an opaque path and c is not
            //    U+0023 (#), missing-scheme-non-relative-URL validation error,
            //    return failure.
            if (base == nullptr || (base->has_opaque_path && c != '#')) {
                return failure(UrlError::missing_scheme_non_relative_url);
            }
            // 2. Otherwise, if base has an opaque path and c is U+0023 (#),
            //    set url's scheme to base's scheme, url's path to base's path,
            //    url's query to base's query, url's fragment to the empty
            //    string, and set state to fragment state.
            else if (base->has_opaque_path && c == '#') {
                url.set_scheme(base->scheme);
                url.has_opaque_path = true;
                url.opaque_path = base->opaque_path;
                url.query = base->query;
                url.fragment.emplace();
                state = State::fragment;
            }
            // 3. Otherwise, if base's scheme is not "file", set state to
            //    relative state and decrease pointer by 1.
            else if (base->scheme_kind != SchemeKind::file) {
                state = State::relative;
                --pointer;
            }
            // 4. Otherwise, set state to file state and decrease pointer by 1.
            else {
                state = State::file;
                --pointer;
            }
            break;

        // -> https://url.spec.whatwg.org/#special-relative-or-authority-state
        case State::special_relative_or_authority:
            // 1. If c is U+002F (/) and remaining starts with U+002F (/), then
            //    set state to special authority ignore slashes state and
            //    increase pointer by 1.
            if (c == '/' && remaining_starts_with("/")) {
                state = State::special_authority_ignore_slashes;
                ++pointer;
            }
            // 2. Otherwise, special-scheme-missing-following-solidus
            //    validation error, set state to relative state and decrease
            //    pointer by 1.
            else {
                state = State::relative;
                --pointer;
            }
            break;

        // -> https://url.spec.whatwg.org/#path-or-authority-state
        case State::path_or_authority:
            // 1. If c is U+002F (/), then set state to authority state.
            if (c == '/') {
                state = State::authority;
            }
            // 2. Otherwise, set state to path state, and decrease pointer by 1.
            else {
                state = State::path;
                --pointer;
            }
            break;

        // -> https://url.spec.whatwg.org/#relative-state
        case State::relative:
            // 1. Assert: base's scheme is not "file".
            // 2. Set url's scheme to base's scheme.
            url.set_scheme(base->scheme);
            // 3. If c is U+002F (/), then set state to relative slash state.
            if (c == '/') {
                state = State::relative_slash;
            }
            // 4. Otherwise, if url is special and c is U+005C (\), invalid-
            //    reverse-solidus validation error, set state to relative
            //    slash state.
            else if (url.is_special() && c == '\\') {
                state = State::relative_slash;
            }
            // 5. Otherwise:
            else {
                // 1. Set url's username to base's username, url's password to
                //    base's password, url's host to base's host, url's port to
                //    base's port, url's path to a clone of base's path, and
                //    url's query to base's query.
                url.username = base->username;
                url.password = base->password;
                url.host = base->host;
                url.port = base->port;
                url.path = base->path;
                url.query = base->query;
                // 2. If c is U+003F (?), then set url's query to the empty
                //    string, and state to query state.
                if (c == '?') {
                    url.query.emplace();
                    state = State::query;
                }
                // 3. Otherwise, if c is U+0023 (#), set url's fragment to the
                //    empty string and state to fragment state.
                else if (c == '#') {
                    url.fragment.emplace();
                    state = State::fragment;
                }
                // 4. Otherwise, if c is not the EOF code point: 1. Set url's
                //    query to null. 2. Shorten url's path. 3. Set state to path
                //    state and decrease pointer by 1.
                else if (c != eof) {
                    url.query.reset();
                    shorten_path(url);
                    state = State::path;
                    --pointer;
                }
            }
            break;

        // -> https://url.spec.whatwg.org/#relative-slash-state
        case State::relative_slash:
            // 1. If url is special and c is U+002F (/) or U+005C (\), then:
            //    1. If c is U+005C (\), invalid-reverse-solidus validation
            //    error. 2. Set state to special authority ignore slashes state.
            if (url.is_special() && (c == '/' || c == '\\')) {
                state = State::special_authority_ignore_slashes;
            }
            // 2. Otherwise, if c is U+002F (/), then set state to authority state.
            else if (c == '/') {
                state = State::authority;
            }
            // 3. Otherwise, set url's username to base's username, url's
            //    password to base's password, url's host to base's host, url's
            //    port to base's port, state to path state, and then, decrease
            //    pointer by 1.
            else {
                url.username = base->username;
                url.password = base->password;
                url.host = base->host;
                url.port = base->port;
                state = State::path;
                --pointer;
            }
            break;

        // -> https://url.spec.whatwg.org/#special-authority-slashes-state
        case State::special_authority_slashes:
            // 1. If c is U+002F (/) and remaining starts with U+002F (/), then
            //    set state to special authority ignore slashes state and
            //    increase pointer by 1.
            if (c == '/' && remaining_starts_with("/")) {
                state = State::special_authority_ignore_slashes;
                ++pointer;
            }
            // 2. Otherwise, special-scheme-missing-following-solidus
            //    validation error, set state to special authority ignore
            //    slashes state and decrease pointer by 1.
            else {
                state = State::special_authority_ignore_slashes;
                --pointer;
            }
            break;

        // -> https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
        case State::special_authority_ignore_slashes:
            // 1. If c is neither U+002F (/) nor U+005C (\), then set state to
            //    authority state and decrease pointer by 1.
            if (c != '/' && c != '\\') {
                state = State::authority;
                --pointer;
            }
            // 2. Otherwise, special-scheme-missing-following-solidus
            //    validation error.
            break;

        // -> https://url.spec.whatwg.org/#authority-state
        case State::authority:
            // 1. If c is U+0040 (@), then:
            if (c == '@') {
                // 1. Invalid-credentials validation error.
                // 2. If atSignSeen is true, then prepend "%40" to buffer.
                if (at_sign_seen) buffer.insert(0, "%40");
                // 3. Set atSignSeen to true.
                at_sign_seen = true;
                // 4. For each codePoint in buffer:
                for (char code_point : buffer) {
                    // 1. If codePoint is U+003A (:) and passwordTokenSeen is
                    //    false, then set passwordTokenSeen to true and continue.
                    if (code_point == ':' && !password_token_seen) {
                        password_token_seen = true;
                        continue;
                    }
                    // 2. Let encodedCodePoints be the result of running UTF-8
                    //    percent-encode codePoint using the userinfo
                    //    percent-encode set.
                    // 3. If passwordTokenSeen is true, then append
                    //    encodedCodePoints to url's password.
                    // 4. Otherwise, append encodedCodePoints to url's username.
                    percent_encode_byte_append(password_token_seen ? url.password : url.username,
                                               static_cast<unsigned char>(code_point), EncodeSet::userinfo);
                }
                // 5. Set buffer to the empty string.
                buffer.clear();
            }
            // 2. Otherwise, if one of the following is true: c is the EOF code
            //    point, U+002F (/), U+003F (?), or U+0023 (#); url is special
            //    and c is U+005C (\); then:
            else if (c == eof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
                // 1. If atSignSeen is true and buffer is the empty string,
                //    host-missing validation error, return failure.
                if (at_sign_seen && buffer.empty()) return failure(UrlError::host_missing);
                // 2. Decrease pointer by buffer's code point length + 1, set
                //    buffer to the empty string, and set state to host state.
                pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                buffer.clear();
                state = State::host;
            }
            // 3. Otherwise, append c to buffer.
            else {
                buffer.push_back(static_cast<char>(c));
            }
            break;

        // -> https://url.spec.whatwg.org/#host-state
        case State::host:
            // 1. If state override is given and url's scheme is "file", then
            //    decrease pointer by 1 and set state to file host state. (Not
            //    given.)
            // 2. Otherwise, if c is U+003A (:) and insideBrackets is false, then:
            if (c == ':' && !inside_brackets) {
                // 1. If buffer is the empty string, host-missing validation
                //    error, return failure.
                if (buffer.empty()) return failure(UrlError::host_missing);
                // 2. If state override is given and state override is hostname
                //    state, then return failure. (Not given.)
                // 3. Let host be the result of host parsing buffer with url is
                //    not special.
                auto host = parse_host(buffer, !url.is_special());
                // 4. If host is failure, then return failure.
                if (!host) return failure(UrlError::host_invalid);
                // 5. Set url's host to host, buffer to the empty string, and
                //    state to port state.
                url.host = std::move(host);
                buffer.clear();
                state = State::port;
            }
            // 3. Otherwise, if one of the following is true: c is the EOF code
            //    point, U+002F (/), U+003F (?), or U+0023 (#); url is special
            //    and c is U+005C (\); then decrease pointer by 1, and then:
            else if (c == eof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
                --pointer;
                // 1. If url is special and buffer is the empty string,
                //    host-missing validation error, return failure.
                if (url.is_special() && buffer.empty()) return failure(UrlError::host_missing);
                // 2. Otherwise, if state override is given, ... (Not given.)
                // 3. Let host be the result of host parsing buffer with url is
                //    not special.
                auto host = parse_host(buffer, !url.is_special());
                // 4. If host is failure, then return failure.
                if (!host) return failure(UrlError::host_invalid);
                // 5. Set url's host to host, buffer to the empty string, and
                //    state to path start state.
                url.host = std::move(host);
                buffer.clear();
                state = State::path_start;
                // 6. If state override is given, then return. (Not given.)
            }
            // 4. Otherwise: 1. If c is U+005B ([), then set insideBrackets to
            //    true. 2. If c is U+005D (]), then set insideBrackets to
            //    false. 3. Append c to buffer.
            else {
                if (c == '[') inside_brackets = true;
                if (c == ']') inside_brackets = false;
                buffer.push_back(static_cast<char>(c));
            }
            break;

        // -> https://url.spec.whatwg.org/#port-state
        case State::port:
            // 1. If c is an ASCII digit, append c to buffer.
            if (is_ascii_digit(c)) {
                buffer.push_back(static_cast<char>(c));
            }
            // 2. Otherwise, if one of the following is true: c is the EOF code
            //    point, U+002F (/), U+003F (?), or U+0023 (#); url is special
            //    and c is U+005C (\); state override is given; then:
            else if (c == eof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
                // 1. If buffer is not the empty string, then:
                if (!buffer.empty()) {
                    // 1. Let port be the mathematical integer value that is
                    //    represented by buffer in radix-10 using ASCII digits
                    //    for digits with values 0 through 9.
                    // 2. If port is greater than 2^16 − 1, port-out-of-range
                    //    validation error, return failure.
                    std::uint32_t port = 0;
                    for (char digit : buffer) {
                        port = port * 10 + static_cast<std::uint32_t>(digit - '0');
                        if (port > 0xFFFF) return failure(UrlError::port_out_of_range);
                    }
                    // 3. Set url's port to null, if port is url's scheme's
                    //    default port; otherwise to port.
                    if (url.is_special() && port == default_port(url.scheme_kind)) {
                        url.port.reset();
                    } else {
                        url.port = static_cast<std::uint16_t>(port);
                    }
                    // 4. Set buffer to the empty string.
                    buffer.clear();
                    // 5. If state override is given, then return. (Not given.)
                }
                // 2. If state override is given, then return failure. (Not given.)
                // 3. Set state to path start state and decrease pointer by 1.
                state = State::path_start;
                --pointer;
            }
            // 3. Otherwise, port-invalid validation error, return failure.
            else {
                return failure(UrlError::port_invalid);
            }
            break;

        // -> https://url.spec.whatwg.org/#file-state
        case State::file:
            // 1. Set url's scheme to "file".
            url.set_scheme("file");
            // 2. Set url's host to the empty string.
            url.host = Host{EmptyHost{}};
            // 3. If c is U+002F (/) or U+005C (\), then: 1. If c is U+005C
            //    (\), invalid-reverse-solidus validation error. 2. Set state
            //    to file slash state.
            if (c == '/' || c == '\\') {
                state = State::file_slash;
            }
            // 4. Otherwise, if base is non-null and base's scheme is "file":
            else if (base != nullptr && base->scheme_kind == SchemeKind::file) {
                // 1. Set url's host to base's host, url's path to a clone of
                //    base's path, and url's query to base's query.
                url.host = base->host;
                url.path = base->path;
                url.query = base->query;
                // 2. If c is U+003F (?), then set url's query to the empty
                //    string and state to query state.
                if (c == '?') {
                    url.query.emplace();
                    state = State::query;
                }
                // 3. Otherwise, if c is U+0023 (#), set url's fragment to the
                //    empty string and state to fragment state.
                else if (c == '#') {
                    url.fragment.emplace();
                    state = State::fragment;
                }
                // 4. Otherwise, if c is not the EOF code point:
                else if (c != eof) {
                    // 1. Set url's query to null.
                    url.query.reset();
                    // 2. If the code point substring from pointer to the end
                    //    of input does not start with a Windows drive letter,
                    //    then shorten url's path.
                    if (!starts_with_windows_drive_letter(from_pointer())) {
                        shorten_path(url);
                    }
                    // 3. Otherwise: 1. File-invalid-Windows-drive-letter
                    //    validation error. 2. Set url's path to « ».
                    else {
                        url.path.clear();
                    }
                    // 4. Set state to path state and decrease pointer by 1.
                    state = State::path;
                    --pointer;
                }
            }
            // 5. Otherwise, set state to path state, and decrease pointer by 1.
            else {
                state = State::path;
                --pointer;
            }
            break;

        // -> https://url.spec.whatwg.org/#file-slash-state
        case State::file_slash:
            // 1. If c is U+002F (/) or U+005C (\), then: 1. If c is U+005C
            //    (\), invalid-reverse-solidus validation error. 2. Set state
            //    to file host state.
            if (c == '/' || c == '\\') {
                state = State::file_host;
            }
            // 2. Otherwise:
            else {
                // 1. If base is non-null and base's scheme is "file", then:
                if (base != nullptr && base->scheme_kind == SchemeKind::file) {
                    // 1. Set url's host to base's host.
                    url.host = base->host;
                    // 2. If the code point substring from pointer to the end of
                    //    input does not start with a Windows drive letter and
                    //    base's path[0] is a normalized Windows drive letter,
                    //    then append base's path[0] to url's path.
                    if (!starts_with_windows_drive_letter(from_pointer()) && !base->path.empty() &&
                        is_normalized_windows_drive_letter(base->path[0])) {
                        url.path.push_back(base->path[0]);
                    }
                }
                // 2. Set state to path state, and decrease pointer by 1.
                state = State::path;
                --pointer;
            }
            break;

        // -> https://url.spec.whatwg.org/#file-host-state
        case State::file_host:
            // 1. If c is the EOF code point, U+002F (/), U+005C (\), U+003F
            //    (?), or U+0023 (#), then decrease pointer by 1 and then:
            if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
                --pointer;
                // 1. If state override is not given and buffer is a Windows
                //    drive letter, file-invalid-Windows-drive-letter-host
                //    validation error, set state to path state. (This is a
                //    (platform-independent) Windows drive letter quirk. buffer
                //    is not reset here and instead used in the path state.)
                if (is_windows_drive_letter(buffer)) {
                    state = State::path;
                }
                // 2. Otherwise, if buffer is the empty string, then: 1. Set
                //    url's host to the empty string. 2. If state override is
                //    given, then return. 3. Set state to path start state.
                else if (buffer.empty()) {
                    url.host = Host{EmptyHost{}};
                    state = State::path_start;
                }
                // 3. Otherwise, run these steps:
                else {
                    // 1. Let host be the result of host parsing buffer with url
                    //    is not special.
                    auto host = parse_host(buffer, !url.is_special());
                    // 2. If host is failure, then return failure.
                    if (!host) return failure(UrlError::host_invalid);
                    // 3. If host is "localhost", then set host to the empty string.
                    if (auto* domain = std::get_if<Domain>(&*host); domain != nullptr && domain->text == "localhost") {
                        host = Host{EmptyHost{}};
                    }
                    // 4. Set url's host to host.
                    url.host = std::move(host);
                    // 5. If state override is given, then return. (Not given.)
                    // 6. Set buffer to the empty string and state to path start state.
                    buffer.clear();
                    state = State::path_start;
                }
            }
            // 2. Otherwise, append c to buffer.
            else {
                buffer.push_back(static_cast<char>(c));
            }
            break;

        // -> https://url.spec.whatwg.org/#path-start-state
        case State::path_start:
            // 1. If url is special, then: 1. If c is U+005C (\), invalid-
            //    reverse-solidus validation error. 2. Set state to path state.
            //    3. If c is neither U+002F (/) nor U+005C (\), then decrease
            //    pointer by 1.
            if (url.is_special()) {
                state = State::path;
                if (c != '/' && c != '\\') --pointer;
            }
            // 2. Otherwise, if state override is not given and c is U+003F
            //    (?), set url's query to the empty string and state to query
            //    state.
            else if (c == '?') {
                url.query.emplace();
                state = State::query;
            }
            // 3. Otherwise, if state override is not given and c is U+0023
            //    (#), set url's fragment to the empty string and state to
            //    fragment state.
            else if (c == '#') {
                url.fragment.emplace();
                state = State::fragment;
            }
            // 4. Otherwise, if c is not the EOF code point: 1. Set state to
            //    path state. 2. If c is not U+002F (/), then decrease pointer
            //    by 1.
            else if (c != eof) {
                state = State::path;
                if (c != '/') --pointer;
            }
            // 5. Otherwise, if state override is given and url's host is
            //    null, append the empty string to url's path. (Not given.)
            break;

        // -> https://url.spec.whatwg.org/#path-state
        case State::path:
            // 1. If one of the following is true: c is the EOF code point or
            //    U+002F (/); url is special and c is U+005C (\); state override
            //    is not given and c is U+003F (?) or U+0023 (#); then:
            if (c == eof || c == '/' || (url.is_special() && c == '\\') || c == '?' || c == '#') {
                const bool slash = c == '/' || (url.is_special() && c == '\\');
                // 1. If url is special and c is U+005C (\), invalid-reverse-
                //    solidus validation error.
                // 2. If buffer is a double-dot URL path segment, then:
                if (is_double_dot_segment(buffer)) {
                    // 1. Shorten url's path.
                    shorten_path(url);
                    // 2. If neither c is U+002F (/), nor url is special and c
                    //    is U+005C (\), append the empty string to url's path.
                    if (!slash) url.path.emplace_back();
                }
                // 3. Otherwise, if buffer is a single-dot URL path segment and
                //    if neither c is U+002F (/), nor url is special and c is
                //    U+005C (\), append the empty string to url's path.
                else if (is_single_dot_segment(buffer) && !slash) {
                    url.path.emplace_back();
                }
                // 4. Otherwise, if buffer is not a single-dot URL path segment, then:
                else if (!is_single_dot_segment(buffer)) {
                    // 1. If url's scheme is "file", url's path is empty, and
                    //    buffer is a Windows drive letter, then replace the
                    //    second code point in buffer with U+003A (:). (This is
                    //    a (platform-independent) Windows drive letter quirk.)
                    if (url.scheme_kind == SchemeKind::file && url.path.empty() && is_windows_drive_letter(buffer)) {
                        buffer[1] = ':';
                    }
                    // 2. Append buffer to url's path.
                    url.path.push_back(buffer);
                }
                // 5. Set buffer to the empty string.
                buffer.clear();
                // 6. If c is U+003F (?), then set url's query to the empty
                //    string and state to query state.
                if (c == '?') {
                    url.query.emplace();
                    state = State::query;
                }
                // 7. If c is U+0023 (#), then set url's fragment to the empty
                //    string and state to fragment state.
                if (c == '#') {
                    url.fragment.emplace();
                    state = State::fragment;
                }
            }
            // 2. Otherwise, run these steps:
            else {
                // 1. If c is not a URL code point and not U+0025 (%), invalid-
                //    URL-unit validation error.
                // 2. If c is U+0025 (%) and remaining does not start with two
                //    ASCII hex digits, invalid-URL-unit validation error.
                // 3. UTF-8 percent-encode c using the path percent-encode set
                //    and append the result to buffer.
                percent_encode_byte_append(buffer, static_cast<unsigned char>(c), EncodeSet::path);
            }
            break;

        // -> https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
        case State::opaque_path:
            // 1. If c is U+003F (?), then set url's query to the empty string
            //    and state to query state.
            if (c == '?') {
                url.query.emplace();
                state = State::query;
            }
            // 2. Otherwise, if c is U+0023 (#), then set url's fragment to the
            //    empty string and state to fragment state.
            else if (c == '#') {
                url.fragment.emplace();
                state = State::fragment;
            }
            // 3. Otherwise, if c is U+0020 SPACE: 1. If remaining starts with
            //    U+003F (?) or U+0023 (#), then append "%20" to url's path.
            //    2. Otherwise, append U+0020 SPACE to url's path.
            else if (c == ' ') {
                if (remaining_starts_with("?") || remaining_starts_with("#")) {
                    url.opaque_path += "%20";
                } else {
                    url.opaque_path.push_back(' ');
                }
            }
            // 4. Otherwise, if c is not the EOF code point: 1. If c is not a
            //    URL code point and not U+0025 (%), invalid-URL-unit validation
            //    error. 2. If c is U+0025 (%) and remaining does not start with
            //    two ASCII hex digits, invalid-URL-unit validation error.
            //    3. UTF-8 percent-encode c using the C0 control percent-encode
            //    set and append the result to url's path.
            else if (c != eof) {
                percent_encode_byte_append(url.opaque_path, static_cast<unsigned char>(c), EncodeSet::c0_control);
            }
            break;

        // -> https://url.spec.whatwg.org/#query-state
        case State::query:
            // 1. If encoding is not UTF-8 and ... (The encoding is UTF-8.)
            // 2. If one of the following is true: state override is not given
            //    and c is U+0023 (#); c is the EOF code point; then:
            if (c == '#' || c == eof) {
                // 1. Let queryPercentEncodeSet be the special-query percent-
                //    encode set if url is special; otherwise the query
                //    percent-encode set.
                // 2. Percent-encode after encoding, with encoding, buffer, and
                //    queryPercentEncodeSet, and append the result to url's query.
                percent_encode_append(*url.query, buffer,
                                      url.is_special() ? EncodeSet::special_query : EncodeSet::query);
                // 3. Set buffer to the empty string.
                buffer.clear();
                // 4. If c is U+0023 (#), then set url's fragment to the empty
                //    string and state to fragment state.
                if (c == '#') {
                    url.fragment.emplace();
                    state = State::fragment;
                }
            }
            // 3. Otherwise, if c is not the EOF code point: 1-2. (Validation
            //    errors.) 3. Append c to buffer.
            else {
                buffer.push_back(static_cast<char>(c));
            }
            break;

        // -> https://url.spec.whatwg.org/#fragment-state
        case State::fragment:
            // 1. If c is not the EOF code point: 1-2. (Validation errors.)
            //    3. UTF-8 percent-encode c using the fragment percent-encode
            //    set and append the result to url's fragment.
            if (c != eof) {
                percent_encode_byte_append(*url.fragment, static_cast<unsigned char>(c), EncodeSet::fragment);
            }
            break;
        }

        if (pointer >= size) break;
    }

    // 10. Return url.
    auto built = UrlBuilder::build(url);
    if (!built) return failure(UrlError::input_too_long);
    return UrlParseResult{std::move(*built), UrlError::none};
}

}  // namespace shell::detail
