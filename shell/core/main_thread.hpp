// Carrying requests out on the main thread.
//
// `request` runs a change at once on the main thread and otherwise posts it
// without waiting; `query` posts and waits for the answer. Both give an error
// when the loop accepts no more tasks.
#pragma once

#include <future>
#include <memory>
#include <type_traits>

#include "core.hpp"

namespace shell::detail {

inline Error loop_gone() { return Error{"the event loop accepts no more requests"}; }

template <class F>
Status request(AppCore& core, F&& change) {
    if (core.on_main_thread()) return change();
    auto task = [change = std::forward<F>(change)]() mutable { ignore_error(change()); };
    if (!core.driver->post(std::move(task))) return std::unexpected(loop_gone());
    return {};
}

template <class F>
auto query(AppCore& core, F&& ask) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (core.on_main_thread()) return ask();
    auto promise = std::make_shared<std::promise<R>>();
    auto answer = promise->get_future();
    if (!core.driver->post([promise, ask = std::forward<F>(ask)]() mutable {
            promise->set_value(ask());
        })) {
        return std::unexpected(loop_gone());
    }
    try {
        return answer.get();
    } catch (const std::future_error&) {
        // The loop ended with the task still queued.
        return std::unexpected(loop_gone());
    }
}

// A query whose answer is not a Result (lookups): the fallback when the loop
// is gone.
template <class T, class F>
T query_or(AppCore& core, T fallback, F&& ask) {
    if (core.on_main_thread()) return ask();
    auto promise = std::make_shared<std::promise<T>>();
    auto answer = promise->get_future();
    if (!core.driver->post([promise, ask = std::forward<F>(ask)]() mutable {
            promise->set_value(ask());
        })) {
        return fallback;
    }
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return fallback;
    }
}

}  // namespace shell::detail
