// The input is one datagram. Without an agent around it, oSIP's parser gets many times the runs of the "sip" fuzzer.

#include "fuzz.h"
#include "ipv4.h"
#include "sipagent/composer.h"

void fuzz::run(std::string_view input)
{
    [[maybe_unused]] static const int initialised = (osip_trace_initialize(TRACE_LEVEL0, nullptr), parser_init());

    const sip::Received received = sip::readDatagram(input, {kelo::kLoopbackAddress});
    fuzz::require(!received.message || !received.refused, "a datagram is either taken or refused");
    if (received.refused) {
        fuzz::require(received.refusal.has_value(), "a refused request has its reason");
        if (const sip::Message answer = sip::Composer("fuzz", 5060).refusal(*received.refused, *received.refusal))
            sip::toText(*answer);
    }
    if (const sip::Message copy = sip::clone(received.message.get())) {
        sip::toText(*copy);
        sip::bodyOf(*copy);
        sip::sdpOf(*copy);
    }
}
