#pragma once

#include <string>
#include <utility>
#include <variant>

namespace oxa {

/// Marks a value as the reason of a failure: `return failure("no route");`
template <class E>
struct Failure {
    E error;
};

template <class E>
Failure<E> failure(E error)
{
    return {std::move(error)};
}

/// A value, or why there is none. Asking for the one that it does not hold throws.
template <class T = std::monostate, class E = std::string>
class [[nodiscard]] Result {
public:
    Result(T value = {}) : m_content(std::in_place_index<0>, std::move(value)) {}
    template <class Reason>
    Result(Failure<Reason> failed) : m_content(std::in_place_index<1>, std::move(failed.error))
    {
    }

    explicit operator bool() const { return m_content.index() == 0; }
    T& operator*() { return std::get<0>(m_content); }
    const T& operator*() const { return std::get<0>(m_content); }
    const T* operator->() const { return &**this; }
    T value_or(T fallback) const { return *this ? **this : fallback; }
    const E& error() const { return std::get<1>(m_content); }

private:
    std::variant<T, E> m_content;
};

} // namespace oxa
