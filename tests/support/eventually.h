#pragma once

#include <chrono>
#include <thread>

namespace test {

/// How long a test waits for something that should happen at once. Generous: it only matters when a test fails.
inline constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(20);

/// Waits until `condition` holds; false if it does not within `patience`. For things that send no notice.
template <class Condition>
[[nodiscard]] bool eventually(Condition condition, std::chrono::milliseconds patience = kPatience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace test
