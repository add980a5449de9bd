#include "encryption/gatewayevents.h"
#include "encryption/ruvencryptionhandler.h"
#include "ipv4.h"
#include "support/eventually.h"
#include "support/manual_dispatcher.h"
#include "support/trace_capture.h"
#include "uniquefd.h"

#include <fmt/core.h>
#include <gmock/gmock.h>
#include <poll.h>

namespace {

using namespace ruv;
using testing::ElementsAre;

constexpr const char* kGateway = "127.0.0.2";
constexpr const char* kStranger = "127.0.0.3";

/// Sends a MESSAGE whose From header names the gateway, and returns once it has been handled and answered.
void deliver(const char* source, const std::string& body)
{
    static int serial = 0;
    const std::string request = fmt::format("MESSAGE sip:panel@127.0.0.1 SIP/2.0\r\n"
                                            "Via: SIP/2.0/UDP {0}:5070;branch=z9hG4bK{2}\r\n"
                                            "From: <sip:gateway@{1}>;tag={2}\r\n"
                                            "To: <sip:panel@127.0.0.1>\r\n"
                                            "Call-ID: {2}\r\n"
                                            "CSeq: 1 MESSAGE\r\n"
                                            "Content-Type: text/plain\r\n"
                                            "Content-Length: {3}\r\n\r\n{4}",
                                            source, kGateway, ++serial, body.size(), body);
    const sockaddr_in from = kelo::toSocketAddress(source, 5070).value();
    const sockaddr_in to = kelo::toSocketAddress(kelo::kLoopbackAddress, 5060).value();
    const kelo::UniqueFd udp(socket(AF_INET, SOCK_DGRAM, 0));
    ASSERT_EQ(bind(udp.get(), reinterpret_cast<const sockaddr*>(&from), sizeof from), 0);
    ASSERT_GT(sendto(udp.get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              0);

    pollfd readable{udp.get(), POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, test::kPatience.count()), 1);
    std::string answer(11, '\0');
    ASSERT_GT(recv(udp.get(), answer.data(), answer.size(), 0), 0);
    EXPECT_EQ(answer, "SIP/2.0 200");
}

TEST(GatewayEvents, KeepTheStatusAndTheCameraBeforeTheHandlerRuns)
{
    const test::TraceCapture trace;
    std::vector<int> cameras;
    {
        GatewayEvents events(kGateway);
        events.registerEventHandler(12, [](GatewayEvents*) { ADD_FAILURE() << "was replaced"; });
        events.registerEventHandler(12, [&](GatewayEvents* self) { cameras.push_back(self->getActualCamera()); });

        deliver(kGateway, "0503");
        EXPECT_TRUE(events.getStatusFlag());
        deliver(kGateway, "0504");
        EXPECT_FALSE(events.getStatusFlag());

        for (const char* body : {"050C0000003132", "050C0000004142", "050C", "050C00000031323", "0512", "050"})
            deliver(kGateway, body);
    }
    EXPECT_THAT(cameras, ElementsAre(12, 12, 12, 12));
    EXPECT_EQ(trace.count("camera id parse error"), 2);
    EXPECT_EQ(trace.count("Event received but not handled"), 1);
}

TEST(GatewayMessages, CountOnlyFromTheGatewaysAddress)
{
    const test::TraceCapture trace;
    const test::ManualDispatcher stoppedClock;
    GatewayEvents events(kGateway);
    RuvEncryptionHandler channel("panel", "sesame", kGateway);
    channel.processAction(1, 1, nullptr);

    for (const char* source : {kStranger, kGateway}) {
        deliver(source, "0503");
        deliver(source, "0400");
        EXPECT_EQ(events.getStatusFlag(), source == kGateway);
        EXPECT_EQ(trace.count("close channel not expected"), source == kGateway ? 1 : 0);
    }
}

} // namespace
