#pragma once

#include "support/eventually.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace test {

/// Collects what a callback is given, from any thread.
template <class T>
class Reports {
public:
    void add(T report)
    {
        const std::lock_guard lock(m_mutex);
        m_all.push_back(report);
        m_added.notify_all();
    }

    /// Waits for these reports, in this order, after those awaited before. Others may lie between them.
    [[nodiscard]] bool await(const std::vector<T>& wanted)
    {
        std::unique_lock lock(m_mutex);
        return std::ranges::all_of(wanted, [&](const T& report) {
            return m_added.wait_for(lock, kPatience, [&] {
                while (m_awaited < m_all.size()) {
                    if (m_all[m_awaited++] == report)
                        return true;
                }
                return false;
            });
        });
    }

    std::vector<T> all() const
    {
        const std::lock_guard lock(m_mutex);
        return m_all;
    }

    long count(const T& report) const { return std::ranges::count(all(), report); }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_added;
    std::vector<T> m_all;
    std::size_t m_awaited = 0;
};

} // namespace test
