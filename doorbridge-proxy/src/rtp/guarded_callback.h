#pragma once

#include <functional>
#include <mutex>

namespace ruv {

/// A callback that any thread may replace or call; calling an empty one does nothing. Once an assignment has returned,
/// the old function is not running. The function must not use its own holder.
template <class... Arguments>
class GuardedCallback {
public:
    GuardedCallback& operator=(std::function<void(Arguments...)> function)
    {
        const std::lock_guard lock(m_mutex);
        m_function.swap(function);
        return *this;
    }

    void operator()(Arguments... arguments) const
    {
        const std::lock_guard lock(m_mutex);
        if (m_function)
            m_function(arguments...);
    }

private:
    mutable std::mutex m_mutex;
    std::function<void(Arguments...)> m_function;
};

} // namespace ruv
