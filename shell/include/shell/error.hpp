// Value-or-error results of the shell.
//
// Error policy: every operation that can fail returns a Result (or a Status);
// the error carries a human-readable text and nothing else. Operations never
// throw for expected failures.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace shell {

struct Error {
    std::string text;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) {
    return std::unexpected(Error{std::move(text)});
}

// Drops the error of an operation whose failure the caller deliberately
// ignores. Keeps those places visible and searchable.
template <class R>
inline void ignore_error(R&&) noexcept {}

}  // namespace shell
