// The input is the body of a MESSAGE from the gateway. It takes the whole way, from the SIP port to the handler.

#include "encryption/gatewayevents.h"
#include "fuzz.h"
#include "ipv4.h"
#include "sipagent/headers.h"

#include <fmt/format.h>
#include <poll.h>

namespace fuzz {

namespace {

constexpr int kGatewayPort = 5070;
constexpr int kPatienceMs = 20000;

} // namespace

void run(std::string_view input)
{
    static const kelo::UniqueFd gateway = sip::openUdpPort(kGatewayPort);
    static int sequence = 0;

    ruv::GatewayEvents events(kelo::kLoopbackAddress);
    events.registerEventHandler(ruv::GATEWAY_EVENT_CAMERA_CHANGED, &ruv::GatewayEvents::getActualCamera);

    const std::string message =
        fmt::format("MESSAGE sip:panel@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:{0};branch=z9hG4bK{1}\r\n"
                    "From: <sip:gateway@127.0.0.1>;tag=a\r\nTo: <sip:panel@127.0.0.1>\r\nCall-ID: {1}\r\n"
                    "CSeq: 1 MESSAGE\r\nContent-Type: text/plain\r\nContent-Length: {2}\r\n\r\n{3}",
                    kGatewayPort, ++sequence, input.size(), input);
    if (!sip::parseDatagram(message, {kelo::kLoopbackAddress}))
        return; // The agent would drop it without an answer.
    sip::sendDatagram(gateway.get(), message, {kelo::kLoopbackAddress});

    pollfd answer{gateway.get(), POLLIN, 0};
    while (poll(&answer, 1, kPatienceMs) < 0) {
    } // libFuzzer's alarm interrupts it.
    require(sip::receiveDatagram(gateway.get()).has_value(), "every MESSAGE is answered");
}

} // namespace fuzz
