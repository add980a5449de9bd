#include "finder.h"

#include "sipagent/udp.h"
#include "support/manual_dispatcher.h"
#include "support/process.h"

#include <gtest/gtest.h>

namespace {

using namespace ruv;
using namespace std::string_literals;

constexpr int kDiscoveryPort = 31337;

const std::string kReplyHead = "\xF0......\x00\x1A\x2B\x3C\x4D\x05\x02"
                               "\xC0\xA8\x01\x14\xFF\xFF\xFF\x00\x01\x02\x03\x04\x00\x00\x00\x00"s;

TEST(Finder, ReadsRepliesAndIgnoresEverythingElse)
{
    test::run({"sh", "-c", "ip route add default dev lo"}); // So that it hears its own probe.
    test::ManualDispatcher dispatcher;
    std::vector<std::shared_ptr<Gateway>> found;
    Finder finder;
    finder.scan([&](auto gateway) { dispatcher.post([&, gateway] { found.push_back(gateway); }); });

    const kelo::UniqueFd peer = sip::openUdpPort(0);
    for (const std::string& datagram : {""s, kReplyHead, "\x0F" + kReplyHead, kReplyHead + "Gate\0rest"s,
                                        kReplyHead + "Gate", kReplyHead + std::string(200, 'x')})
        sip::sendDatagram(peer.get(), datagram, {"127.0.0.1", kDiscoveryPort});

    ASSERT_TRUE(dispatcher.runUntil([&] { return found.size() == 3; }));
    EXPECT_EQ(found[0]->getName(), "Gate");
    EXPECT_EQ(found[0]->getMacAddress(), "00:1A:2B:3C:4D:05");
    EXPECT_EQ(found[0]->getIpAddress(), "192.168.1.20");
    EXPECT_EQ(found[0]->getAddress2(), "255.255.255.0");
    EXPECT_EQ(found[0]->getAddress3(), "1.2.3.4");
    EXPECT_EQ(found[0]->getAddress4(), "0.0.0.0");
    EXPECT_TRUE(found[0]->getFlag());
    EXPECT_TRUE(*found[0] == *found[1]);
    EXPECT_EQ(found[2]->getName(), std::string(70, 'x'));
}

TEST(Finder, BroadcastsItsProbeEvenIfThePortIsTaken)
{
    test::run({"sh", "-c", "ip route add default dev lo"});
    const kelo::UniqueFd gateway = sip::openUdpPort(kDiscoveryPort);
    EXPECT_FALSE(UdpSocket().bind("0.0.0.0", kDiscoveryPort));

    Finder().scan(nullptr);
    std::optional<sip::Datagram> probe;
    ASSERT_TRUE(test::eventually([&] { return (probe = sip::receiveDatagram(gateway.get())).has_value(); }));
    EXPECT_EQ(probe->bytes, "\x01" + std::string(59, '\0'));
}

} // namespace
