#pragma once

#include "helpers/log_helper.h"
#include "support/eventually.h"
#include "support/temp_root.h"
#include "support/text.h"

namespace test {

/// Sends the process's log, down to DEBUG, to a file in a temporary root.
struct AppLog {
    AppLog() { helper.init(); }

    std::string text() const { return root.read("/log/test.log"); }
    std::size_t count(std::string_view piece) const { return occurrences(piece, text()); }
    [[nodiscard]] bool await(std::string_view piece, std::size_t times = 1) const
    {
        return eventually([&] { return count(piece) >= times; });
    }

    TempRoot root;
    oxa::LogHelper helper{root.path("/log"), "test", 7, UINT64_MAX, 0, false, false};
};

} // namespace test
