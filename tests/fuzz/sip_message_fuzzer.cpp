// The input is one datagram. Without an agent around it, oSIP's parser gets many times the runs of the "sip" fuzzer.

#include "fuzz.h"
#include "ipv4.h"
#include "sipagent/headers.h"

void fuzz::run(std::string_view input)
{
    [[maybe_unused]] static const int initialised = (osip_trace_initialize(TRACE_LEVEL0, nullptr), parser_init());

    const sip::Message message = sip::parseDatagram(input, {kelo::kLoopbackAddress});
    if (const sip::Message copy = sip::clone(message.get())) {
        sip::toText(*copy);
        sip::bodyOf(*copy);
        sip::sdpOf(*copy);
    }
}
