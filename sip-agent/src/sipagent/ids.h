#pragma once

#include "sipagent/event.h"

#include <algorithm>
#include <limits>

namespace sip {

/// Issues positive ids other than the reserved ones, and begins again after the largest.
class IdSource {
public:
    int next()
    {
        do
            m_last = m_last == std::numeric_limits<int>::max() ? 1 : m_last + 1;
        while (std::ranges::count(kReservedIds, m_last) != 0);
        return m_last;
    }

private:
    int m_last = 0;
};

} // namespace sip
