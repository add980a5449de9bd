#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <utility>

namespace test {

/// The attribute lines that a gateway bridging a browser writes into an audio stream at that address: ICE candidates of
/// 78 bytes and ssrc lines of 33. With sixty candidates and twenty ssrc lines an offer has about 5 KB and 90 lines,
/// with fifty and 240 about 12 KB and 300 lines.
inline std::string browserAttributes(int candidates, int ssrcs, std::string_view address)
{
    std::string lines;
    for (int index = 0; index < candidates; ++index)
        lines += fmt::format("a=candidate:{} 1 udp {} {} {} typ host generation 0\r\n", 842163049 + index,
                             2122260223 - index, address, 50000 + index);
    for (unsigned index = 0; std::cmp_less(index, ssrcs); ++index)
        lines += fmt::format("a=ssrc:{} msid:{:08x}\r\n", 3735928559u - index, 0x9e3779b9u * index);
    return lines;
}

} // namespace test
