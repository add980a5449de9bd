// The input is a datagram to the discovery port.

#include "fuzz.h"
#include "gateway.h"
#include "sipagent/udp.h"

void fuzz::run(std::string_view input)
{
    const std::vector<char> datagram(input.begin(), input.end());
    if (ruv::Gateway::isReply(datagram))
        require(sip::isIpv4Address(ruv::Gateway(datagram).getIpAddress()), "a gateway has an address");
}
