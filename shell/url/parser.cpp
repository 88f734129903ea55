// The basic URL parser. See parser.hpp.
//
// The state machine runs over bytes of valid UTF-8. That is the same as
// running it over code points: every state that looks at a code point only
// compares it with ASCII, and every non-ASCII code point is in every
// percent-encode set, so encoding its bytes one by one gives its UTF-8
// percent-encoding.
//
// The URL record is built straight into its serialisation (UrlBuilder, in
// serializer.hpp): each component is written into the href as the state
// that sets it runs, percent-encoded on the way. The standard's buffer is,
// in the states that keep it as it is (scheme, authority, host, port, file
// host), a range of the input; in the path state it is the open segment of
// the href.
#include "parser.hpp"

#include <cstddef>
#include <cstring>
#include <string>

#include "ascii.hpp"
#include "host.hpp"
#include "percent_encode.hpp"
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

// Whether the text holds an ASCII tab or newline; eight bytes at a time,
// looking closer only at words with a byte below 0x0E.
bool has_tab_or_newline(std::string_view text) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (((word - ones * 0x0E) & ~word & (ones * 0x80)) == 0) continue;
        for (std::size_t k = i; k < i + 8; ++k) {
            if (is_ascii_tab_or_newline(text[k])) return true;
        }
    }
    for (; i < text.size(); ++i) {
        if (is_ascii_tab_or_newline(text[i])) return true;
    }
    return false;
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
    if (!has_tab_or_newline(input)) return input;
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
UrlParseResult parse_url(std::string_view raw_input, const Url* base) {
    if (raw_input.size() > max_url_input_length) return failure(UrlError::input_too_long);

    // 1. If url is not given: 1. Set url to a new URL. 2-3. (Stripping, in
    //    prepare_input.)
    // 2-3. (Tab and newline removal, in prepare_input.)
    std::string input_storage;
    const std::string_view input = prepare_input(raw_input, input_storage);
    // Room for the href as long as the input and a little more; it grows
    // only when percent-encoding or host processing lengthens it further.
    UrlBuilder url(input.size() + 16);

    // 4. Let state be state override if given, or scheme start state otherwise.
    State state = State::scheme_start;
    // 5. Set encoding to UTF-8 (the only encoding here).
    // 6. Let buffer be the empty string. (Where it is a range of the input,
    //    it starts at buffer_begin and ends at pointer.)
    std::size_t buffer_begin = 0;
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
    // The buffer as a range of the input, and "set buffer to the empty
    // string" (the next code point starts it again).
    auto buffer = [&]() { return input.substr(buffer_begin, static_cast<std::size_t>(pointer) - buffer_begin); };
    auto clear_buffer = [&]() { buffer_begin = static_cast<std::size_t>(pointer + 1); };
    // Where a state only appends each code point to a component (or lets
    // the buffer grow), the code points from `end` on that need nothing
    // else are taken as one run: the index after the run.
    auto run_end = [&](auto takes, std::size_t end) {
        while (end < input.size() && takes(static_cast<unsigned char>(input[end]))) ++end;
        return end;
    };
    // Appends the run from pointer to `end` and leaves pointer on its last
    // code point.
    auto append_run = [&](std::size_t end) {
        url.href().append(input.substr(static_cast<std::size_t>(pointer), end - static_cast<std::size_t>(pointer)));
        pointer = static_cast<std::ptrdiff_t>(end) - 1;
    };
    // Host parsing the buffer with url is not special, into url's host.
    auto set_host_from_buffer = [&]() -> bool {
        url.begin_host();
        auto kind = parse_host(url.href(), buffer(), !url.is_special());
        if (!kind) return false;
        url.end_host(*kind);
        return true;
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
                buffer_begin = static_cast<std::size_t>(pointer);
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
                // (The buffer grows with pointer; it is lowercased below.)
                const auto end = run_end([](unsigned char b) {
                    return is_ascii_alphanumeric(b) || b == '+' || b == '-' || b == '.';
                }, static_cast<std::size_t>(pointer) + 1);
                pointer = static_cast<std::ptrdiff_t>(end) - 1;
            }
            // 2. Otherwise, if c is U+003A (:), then:
            else if (c == ':') {
                // 1. If state override is given, then: ... (not given)
                // 2. Set url's scheme to buffer.
                {
                    char lowered[32];
                    std::string long_scheme;
                    std::string_view text = buffer();
                    std::string_view scheme;
                    if (text.size() <= sizeof lowered) {
                        for (std::size_t i = 0; i < text.size(); ++i) lowered[i] = ascii_lower(text[i]);
                        scheme = std::string_view(lowered, text.size());
                    } else {
                        for (char ch : text) long_scheme.push_back(ascii_lower(ch));
                        scheme = long_scheme;
                    }
                    url.set_scheme(scheme);
                }
                // 3. If state override is given, then: ... (not given)
                // 4. Set buffer to the empty string.
                clear_buffer();
                // 5. If url's scheme is "file", then: 1. If remaining does not
                //    start with "//", special-scheme-missing-following-solidus
                //    validation error. 2. Set state to file state.
                if (url.scheme_kind() == SchemeKind::file) {
                    state = State::file;
                }
                // 6. Otherwise, if url is special, base is non-null, and base's
                //    scheme is url's scheme: 1. Assert: base is special (and
                //    therefore does not have an opaque path). 2. Set state to
                //    special relative or authority state.
                else if (url.is_special() && base != nullptr && base->scheme() == url.scheme()) {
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
                    url.begin_opaque_path();
                    state = State::opaque_path;
                }
            }
            // 3. Otherwise, if state override is not given, set buffer to the
            //    empty string, state to no scheme state, and start over (from
            //    the first code point in input).
            else {
                state = State::no_scheme;
                pointer = -1;
                clear_buffer();
            }
            // 4. Otherwise, return failure. (Only with a state override.)
            break;

        // -> https://url.spec.whatwg.org/#no-scheme-state
        case State::no_scheme:
            // 1. If base is null, or base has an opaque path and c is not
            //    U+0023 (#), missing-scheme-non-relative-URL validation error,
            //    return failure.
            if (base == nullptr || (base->has_opaque_path() && c != '#')) {
                return failure(UrlError::missing_scheme_non_relative_url);
            }
            // 2. Otherwise, if base has an opaque path and c is U+0023 (#),
            //    set url's scheme to base's scheme, url's path to base's path,
            //    url's query to base's query, url's fragment to the empty
            //    string, and set state to fragment state.
            else if (base->has_opaque_path() && c == '#') {
                url.copy_authority(*base);
                url.copy_path(*base);
                url.copy_query(*base);
                url.begin_fragment();
                state = State::fragment;
            }
            // 3. Otherwise, if base's scheme is not "file", set state to
            //    relative state and decrease pointer by 1.
            else if (classify_scheme(base->scheme()) != SchemeKind::file) {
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
                url.begin_authority();
                clear_buffer();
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
            if (!url.has_scheme()) url.set_scheme(base->scheme());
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
                url.copy_authority(*base);
                url.copy_path(*base);
                // 2. If c is U+003F (?), then set url's query to the empty
                //    string, and state to query state.
                if (c == '?') {
                    url.begin_query();
                    state = State::query;
                }
                // 3. Otherwise, if c is U+0023 (#), set url's fragment to the
                //    empty string and state to fragment state.
                else if (c == '#') {
                    url.copy_query(*base);
                    url.begin_fragment();
                    state = State::fragment;
                }
                // 4. Otherwise, if c is not the EOF code point: 1. Set url's
                //    query to null. 2. Shorten url's path. 3. Set state to path
                //    state and decrease pointer by 1.
                else if (c != eof) {
                    url.shorten_path();
                    state = State::path;
                    --pointer;
                } else {
                    url.copy_query(*base);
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
                url.begin_authority();
                clear_buffer();
                state = State::authority;
            }
            // 3. Otherwise, set url's username to base's username, url's
            //    password to base's password, url's host to base's host, url's
            //    port to base's port, state to path state, and then, decrease
            //    pointer by 1.
            else {
                url.copy_authority(*base);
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
                url.begin_authority();
                state = State::authority;
                --pointer;
                clear_buffer();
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
                // 3. Set atSignSeen to true.
                const bool prepend_at = at_sign_seen;
                at_sign_seen = true;
                // 4. For each codePoint in buffer:
                auto append = [&](char code_point) {
                    // 1. If codePoint is U+003A (:) and passwordTokenSeen is
                    //    false, then set passwordTokenSeen to true and continue.
                    if (code_point == ':' && !password_token_seen) {
                        password_token_seen = true;
                        return;
                    }
                    // 2. Let encodedCodePoints be the result of running UTF-8
                    //    percent-encode codePoint using the userinfo
                    //    percent-encode set.
                    // 3. If passwordTokenSeen is true, then append
                    //    encodedCodePoints to url's password.
                    // 4. Otherwise, append encodedCodePoints to url's username.
                    if (password_token_seen) {
                        url.append_password_byte(static_cast<unsigned char>(code_point));
                    } else {
                        url.append_username_byte(static_cast<unsigned char>(code_point));
                    }
                };
                if (prepend_at) {
                    for (char code_point : std::string_view("%40")) append(code_point);
                }
                for (char code_point : buffer()) append(code_point);
                // 5. Set buffer to the empty string.
                clear_buffer();
            }
            // 2. Otherwise, if one of the following is true: c is the EOF code
            //    point, U+002F (/), U+003F (?), or U+0023 (#); url is special
            //    and c is U+005C (\); then:
            else if (c == eof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
                // 1. If atSignSeen is true and buffer is the empty string,
                //    host-missing validation error, return failure.
                if (at_sign_seen && buffer().empty()) return failure(UrlError::host_missing);
                // 2. Decrease pointer by buffer's code point length + 1, set
                //    buffer to the empty string, and set state to host state.
                pointer -= static_cast<std::ptrdiff_t>(buffer().size()) + 1;
                clear_buffer();
                state = State::host;
            }
            // 3. Otherwise, append c to buffer.
            else {
                const auto end = run_end([](unsigned char b) {
                    return b != '@' && b != '/' && b != '?' && b != '#' && b != '\\';
                }, static_cast<std::size_t>(pointer) + 1);
                pointer = static_cast<std::ptrdiff_t>(end) - 1;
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
                if (buffer().empty()) return failure(UrlError::host_missing);
                // 2. If state override is given and state override is hostname
                //    state, then return failure. (Not given.)
                // 3. Let host be the result of host parsing buffer with url is
                //    not special.
                // 4. If host is failure, then return failure.
                // 5. Set url's host to host, buffer to the empty string, and
                //    state to port state.
                if (!set_host_from_buffer()) return failure(UrlError::host_invalid);
                clear_buffer();
                state = State::port;
            }
            // 3. Otherwise, if one of the following is true: c is the EOF code
            //    point, U+002F (/), U+003F (?), or U+0023 (#); url is special
            //    and c is U+005C (\); then decrease pointer by 1, and then:
            else if (c == eof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
                // 1. If url is special and buffer is the empty string,
                //    host-missing validation error, return failure.
                if (url.is_special() && buffer().empty()) return failure(UrlError::host_missing);
                // 2. Otherwise, if state override is given, ... (Not given.)
                // 3. Let host be the result of host parsing buffer with url is
                //    not special.
                // 4. If host is failure, then return failure.
                // 5. Set url's host to host, buffer to the empty string, and
                //    state to path start state.
                if (!set_host_from_buffer()) return failure(UrlError::host_invalid);
                --pointer;
                clear_buffer();
                state = State::path_start;
                // 6. If state override is given, then return. (Not given.)
            }
            // 4. Otherwise: 1. If c is U+005B ([), then set insideBrackets to
            //    true. 2. If c is U+005D (]), then set insideBrackets to
            //    false. 3. Append c to buffer.
            else {
                if (c == '[') inside_brackets = true;
                if (c == ']') inside_brackets = false;
                const auto end = run_end([](unsigned char b) {
                    return b != ':' && b != '/' && b != '?' && b != '#' && b != '[' && b != ']' && b != '\\';
                }, static_cast<std::size_t>(pointer) + 1);
                pointer = static_cast<std::ptrdiff_t>(end) - 1;
            }
            break;

        // -> https://url.spec.whatwg.org/#port-state
        case State::port:
            // 1. If c is an ASCII digit, append c to buffer.
            if (is_ascii_digit(c)) {
                // (The buffer grows with pointer.)
            }
            // 2. Otherwise, if one of the following is true: c is the EOF code
            //    point, U+002F (/), U+003F (?), or U+0023 (#); url is special
            //    and c is U+005C (\); state override is given; then:
            else if (c == eof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
                // 1. If buffer is not the empty string, then:
                if (!buffer().empty()) {
                    // 1. Let port be the mathematical integer value that is
                    //    represented by buffer in radix-10 using ASCII digits
                    //    for digits with values 0 through 9.
                    // 2. If port is greater than 2^16 − 1, port-out-of-range
                    //    validation error, return failure.
                    std::uint32_t port = 0;
                    for (char digit : buffer()) {
                        port = port * 10 + static_cast<std::uint32_t>(digit - '0');
                        if (port > 0xFFFF) return failure(UrlError::port_out_of_range);
                    }
                    // 3. Set url's port to null, if port is url's scheme's
                    //    default port; otherwise to port.
                    if (!url.is_special() || port != default_port(url.scheme_kind())) {
                        url.set_port(static_cast<std::uint16_t>(port));
                    }
                    // 4. Set buffer to the empty string.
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
            if (!url.has_scheme()) url.set_scheme("file");
            // 2. Set url's host to the empty string.
            url.begin_authority();
            url.begin_host();
            url.end_host(UrlHostKind::empty);
            // 3. If c is U+002F (/) or U+005C (\), then: 1. If c is U+005C
            //    (\), invalid-reverse-solidus validation error. 2. Set state
            //    to file slash state.
            if (c == '/' || c == '\\') {
                state = State::file_slash;
            }
            // 4. Otherwise, if base is non-null and base's scheme is "file":
            else if (base != nullptr && classify_scheme(base->scheme()) == SchemeKind::file) {
                // 1. Set url's host to base's host, url's path to a clone of
                //    base's path, and url's query to base's query.
                url.copy_authority(*base);
                url.copy_path(*base);
                // 2. If c is U+003F (?), then set url's query to the empty
                //    string and state to query state.
                if (c == '?') {
                    url.begin_query();
                    state = State::query;
                }
                // 3. Otherwise, if c is U+0023 (#), set url's fragment to the
                //    empty string and state to fragment state.
                else if (c == '#') {
                    url.copy_query(*base);
                    url.begin_fragment();
                    state = State::fragment;
                }
                // 4. Otherwise, if c is not the EOF code point:
                else if (c != eof) {
                    // 1. Set url's query to null.
                    // 2. If the code point substring from pointer to the end
                    //    of input does not start with a Windows drive letter,
                    //    then shorten url's path.
                    if (!starts_with_windows_drive_letter(from_pointer())) {
                        url.shorten_path();
                    }
                    // 3. Otherwise: 1. File-invalid-Windows-drive-letter
                    //    validation error. 2. Set url's path to « ».
                    else {
                        url.clear_path();
                    }
                    // 4. Set state to path state and decrease pointer by 1.
                    state = State::path;
                    --pointer;
                } else {
                    url.copy_query(*base);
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
                clear_buffer();
                state = State::file_host;
            }
            // 2. Otherwise:
            else {
                // 1. If base is non-null and base's scheme is "file", then:
                if (base != nullptr && classify_scheme(base->scheme()) == SchemeKind::file) {
                    // 1. Set url's host to base's host.
                    url.copy_authority(*base);
                    // 2. If the code point substring from pointer to the end of
                    //    input does not start with a Windows drive letter and
                    //    base's path[0] is a normalized Windows drive letter,
                    //    then append base's path[0] to url's path.
                    const std::string_view first = UrlBuilder::first_segment(*base);
                    if (!starts_with_windows_drive_letter(from_pointer()) && is_normalized_windows_drive_letter(first)) {
                        url.begin_segment();
                        url.href() += first;
                        url.end_segment(true);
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
                // 1. If state override is not given and buffer is a Windows
                //    drive letter, file-invalid-Windows-drive-letter-host
                //    validation error, set state to path state. (This is a
                //    (platform-independent) Windows drive letter quirk. buffer
                //    is not reset here and instead used in the path state.)
                if (is_windows_drive_letter(buffer())) {
                    url.begin_segment();
                    url.href() += buffer();
                    state = State::path;
                }
                // 2. Otherwise, if buffer is the empty string, then: 1. Set
                //    url's host to the empty string. 2. If state override is
                //    given, then return. 3. Set state to path start state.
                else if (buffer().empty()) {
                    state = State::path_start;
                }
                // 3. Otherwise, run these steps:
                else {
                    // 1. Let host be the result of host parsing buffer with url
                    //    is not special.
                    url.drop_host();
                    url.begin_host();
                    auto kind = parse_host(url.href(), buffer(), !url.is_special());
                    // 2. If host is failure, then return failure.
                    if (!kind) return failure(UrlError::host_invalid);
                    // 4. Set url's host to host.
                    url.end_host(*kind);
                    // 3. If host is "localhost", then set host to the empty string.
                    if (*kind == UrlHostKind::domain && url.host() == "localhost") {
                        url.drop_host();
                        url.begin_host();
                        url.end_host(UrlHostKind::empty);
                    }
                    // 5. If state override is given, then return. (Not given.)
                    // 6. Set buffer to the empty string and state to path start state.
                    state = State::path_start;
                }
                --pointer;
                clear_buffer();
            }
            // 2. Otherwise, append c to buffer.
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
                url.begin_query();
                state = State::query;
            }
            // 3. Otherwise, if state override is not given and c is U+0023
            //    (#), set url's fragment to the empty string and state to
            //    fragment state.
            else if (c == '#') {
                url.begin_fragment();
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
            // The buffer is the open segment of the href.
            if (!url.in_segment()) url.begin_segment();
            // 1. If one of the following is true: c is the EOF code point or
            //    U+002F (/); url is special and c is U+005C (\); state override
            //    is not given and c is U+003F (?) or U+0023 (#); then:
            if (c == eof || c == '/' || (url.is_special() && c == '\\') || c == '?' || c == '#') {
                const bool slash = c == '/' || (url.is_special() && c == '\\');
                // 1. If url is special and c is U+005C (\), invalid-reverse-
                //    solidus validation error.
                // 2-4. (The buffer's dot segments, its Windows drive letter
                //    quirk, and appending it to url's path.)
                // 5. Set buffer to the empty string.
                url.end_segment(slash);
                // 6. If c is U+003F (?), then set url's query to the empty
                //    string and state to query state.
                if (c == '?') {
                    url.begin_query();
                    state = State::query;
                }
                // 7. If c is U+0023 (#), then set url's fragment to the empty
                //    string and state to fragment state.
                if (c == '#') {
                    url.begin_fragment();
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
                const bool special = url.is_special();
                const std::size_t end = run_end([special](unsigned char b) {
                    return b != '/' && !(special && b == '\\') && !in_encode_set(b, EncodeSet::path);
                }, static_cast<std::size_t>(pointer));
                if (end > static_cast<std::size_t>(pointer)) {
                    append_run(end);
                } else {
                    percent_encode_byte_append(url.href(), static_cast<unsigned char>(c), EncodeSet::path);
                }
            }
            break;

        // -> https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
        case State::opaque_path:
            // 1. If c is U+003F (?), then set url's query to the empty string
            //    and state to query state.
            if (c == '?') {
                url.begin_query();
                state = State::query;
            }
            // 2. Otherwise, if c is U+0023 (#), then set url's fragment to the
            //    empty string and state to fragment state.
            else if (c == '#') {
                url.begin_fragment();
                state = State::fragment;
            }
            // 3. Otherwise, if c is U+0020 SPACE: 1. If remaining starts with
            //    U+003F (?) or U+0023 (#), then append "%20" to url's path.
            //    2. Otherwise, append U+0020 SPACE to url's path.
            else if (c == ' ') {
                if (remaining_starts_with("?") || remaining_starts_with("#")) {
                    url.href() += "%20";
                } else {
                    url.href().push_back(' ');
                }
            }
            // 4. Otherwise, if c is not the EOF code point: 1. If c is not a
            //    URL code point and not U+0025 (%), invalid-URL-unit validation
            //    error. 2. If c is U+0025 (%) and remaining does not start with
            //    two ASCII hex digits, invalid-URL-unit validation error.
            //    3. UTF-8 percent-encode c using the C0 control percent-encode
            //    set and append the result to url's path.
            else if (c != eof) {
                percent_encode_byte_append(url.href(), static_cast<unsigned char>(c), EncodeSet::c0_control);
            }
            break;

        // -> https://url.spec.whatwg.org/#query-state
        case State::query:
            // 1. If encoding is not UTF-8 and ... (The encoding is UTF-8.)
            // 2. If one of the following is true: state override is not given
            //    and c is U+0023 (#); c is the EOF code point; then:
            //    1. Let queryPercentEncodeSet be the special-query percent-
            //    encode set if url is special; otherwise the query
            //    percent-encode set. 2. Percent-encode after encoding, with
            //    encoding, buffer, and queryPercentEncodeSet, and append the
            //    result to url's query. 3. Set buffer to the empty string.
            //    4. If c is U+0023 (#), then set url's fragment to the empty
            //    string and state to fragment state.
            // 3. Otherwise, if c is not the EOF code point: 1-2. (Validation
            //    errors.) 3. Append c to buffer.
            //
            // With UTF-8, percent-encoding the buffer at its end is the same
            // as percent-encoding each code point as it comes, which is done.
            if (c == '#') {
                url.begin_fragment();
                state = State::fragment;
            } else if (c != eof) {
                const EncodeSet set = url.is_special() ? EncodeSet::special_query : EncodeSet::query;
                const std::size_t end =
                    run_end([set](unsigned char b) { return !in_encode_set(b, set); }, static_cast<std::size_t>(pointer));
                if (end > static_cast<std::size_t>(pointer)) {
                    append_run(end);
                } else {
                    percent_encode_byte_append(url.href(), static_cast<unsigned char>(c), set);
                }
            }
            break;

        // -> https://url.spec.whatwg.org/#fragment-state
        case State::fragment:
            // 1. If c is not the EOF code point: 1-2. (Validation errors.)
            //    3. UTF-8 percent-encode c using the fragment percent-encode
            //    set and append the result to url's fragment.
            if (c != eof) {
                const std::size_t end = run_end([](unsigned char b) { return !in_encode_set(b, EncodeSet::fragment); },
                                               static_cast<std::size_t>(pointer));
                if (end > static_cast<std::size_t>(pointer)) {
                    append_run(end);
                } else {
                    percent_encode_byte_append(url.href(), static_cast<unsigned char>(c), EncodeSet::fragment);
                }
            }
            break;
        }

        if (pointer >= size) break;
    }

    // 10. Return url.
    UrlParseResult result;
    if (!url.finish(result.url)) return failure(UrlError::input_too_long);
    return result;
}

}  // namespace shell::detail
