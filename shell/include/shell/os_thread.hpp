// Template glue of os.hpp: named threads with a stack size.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace shell {
namespace detail {
// Starts a joinable thread; returns its native id or an error with the
// system's reason.
Result<unsigned long> start_native_thread(const std::string& name, std::size_t stack_bytes,
                                          std::function<void()> body);
Status join_native_thread(unsigned long id);
}  // namespace detail

template <class T>
struct ThreadHandle<T>::Shared {
    unsigned long id = 0;
    std::optional<T> value;
    std::string failure;
};

template <class T>
Result<T> ThreadHandle<T>::join() {
    if (auto joined = detail::join_native_thread(shared_->id); !joined) {
        return std::unexpected(joined.error());
    }
    if (!shared_->value) {
        return fail(shared_->failure.empty() ? std::string("thread failed") : shared_->failure);
    }
    return std::move(*shared_->value);
}

template <class T>
Result<ThreadHandle<T>> spawn_named_thread(std::string name, std::size_t stack_bytes,
                                           std::function<T()> body) {
    auto shared = std::make_shared<typename ThreadHandle<T>::Shared>();
    auto started = detail::start_native_thread(
        name, stack_bytes, [shared, body = std::move(body)]() mutable {
            try {
                shared->value.emplace(body());
            } catch (const std::exception& e) {
                shared->failure = e.what();
            } catch (...) {
                shared->failure = "unknown failure";
            }
        });
    if (!started) return std::unexpected(started.error());
    shared->id = *started;
    return ThreadHandle<T>(shared);
}
}  // namespace shell
