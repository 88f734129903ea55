// Template glue of app.hpp: registered state by type.
#pragma once

#include <memory>
#include <stdexcept>
#include <typeindex>

namespace shell {
namespace detail {
void register_state(DesktopApp& app, std::type_index type, std::shared_ptr<void> value);
std::shared_ptr<void> find_state(const DesktopApp& app, std::type_index type);
}  // namespace detail

template <class T>
void app_register_state(DesktopApp& app, std::shared_ptr<T> value) {
    // The key is the exact static type T, so a value registered as a derived type is not found
    // when looked up through its base.
    detail::register_state(app, std::type_index(typeid(T)), std::static_pointer_cast<void>(value));
}

template <class T>
std::shared_ptr<T> app_find_state(const DesktopApp& app) {
    // Casting back without a check holds only because the key is typeid(T), matching the type
    // under which the value was stored.
    return std::static_pointer_cast<T>(detail::find_state(app, std::type_index(typeid(T))));
}
}  // namespace shell
