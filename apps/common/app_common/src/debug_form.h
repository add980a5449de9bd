#pragma once

#include "record_layout.h"

#include <concepts>
#include <string>

namespace oxa {

/// `text` in double quotes, with backslash escapes.
std::string quote(std::string_view text);

/// A value on one line, for the log: `Entry { key: "a", tags: [1, 2], next: none }`. Takes texts, numbers, optionals,
/// lists, maps, records with a `layout()` and classes with a `debug_form()` of their own.
template <class T>
std::string debug_form(const T& value)
{
    std::string items;
    const auto add = [&items](const std::string& item) { items += (items.empty() ? "" : ", ") + item; };

    if constexpr (std::convertible_to<T, std::string_view>) {
        return quote(value);
    } else if constexpr (std::same_as<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::integral<T>) {
        return std::to_string(value);
    } else if constexpr (HasLayout<T>) {
        T::layout().for_each(
            [&](const auto& each) { add(std::string(each.name) + ": " + debug_form(value.*each.field)); });
        return std::string(T::layout().name) + " { " + items + " }";
    } else if constexpr (requires { value.has_value(); }) {
        return value ? debug_form(*value) : "none";
    } else if constexpr (requires { value.second; }) {
        return debug_form(value.first) + ": " + debug_form(value.second);
    } else if constexpr (requires { value.begin(); }) {
        for (const auto& item : value)
            add(debug_form(item));
        return "[" + items + "]";
    } else {
        return value.debug_form();
    }
}

} // namespace oxa
