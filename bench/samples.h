#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

/// Measurements of one quantity.
class Samples {
public:
    void add(double value) { m_values.insert(std::ranges::upper_bound(m_values, value), value); }
    /// In milliseconds.
    void add(std::chrono::nanoseconds time) { add(std::chrono::duration<double, std::milli>(time).count()); }

    std::size_t count() const { return m_values.size(); }
    double median() const { return (m_values.at((count() - 1) / 2) + m_values.at(count() / 2)) / 2; }
    /// By nearest rank: of fewer than 100 samples, the 99th is the largest.
    double percentile(unsigned percent) const { return m_values.at((count() * percent + 99) / 100 - 1); }

private:
    std::vector<double> m_values;
};

} // namespace bench
