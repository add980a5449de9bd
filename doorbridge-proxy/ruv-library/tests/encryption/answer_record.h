#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

using Bytes = std::vector<std::uint8_t>;

/// A record of the gateway's answer to a get request.
struct AnswerRecord {
    int cmdType = 2;
    int code = 0;
    int id = 0;
    int type = 0;
    std::string text = "";
    int actionId = 0;
    int activated = 0;

    /// A whole block. What no field covers is not zero, so that reading too far shows.
    Bytes bytes() const
    {
        Bytes block(256, 'x');
        const auto put = [&](int offset, int value) {
            for (int i = 0; i < 4; ++i)
                block[offset + i] = value >> 8 * i;
        };
        block[0] = cmdType;
        block[1] = code;
        put(4, id);
        put(8, type);
        std::copy_n(text.c_str(), text.size() + 1, &block[12]);
        put(112, actionId);
        put(116, activated);
        return block;
    }
};

} // namespace test
