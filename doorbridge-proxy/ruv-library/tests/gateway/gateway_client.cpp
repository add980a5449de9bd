#include "gateway_client.h"

#include "gateway/crypto.h"
#include "session.h"

#include <fmt/format.h>

namespace test {

void Reports::add(std::string line)
{
    const std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
    m_added.notify_all();
}

Lines Reports::takeUntil(const std::string& last, std::chrono::milliseconds patience)
{
    const auto findLast = [&] {
        return std::ranges::find_if(m_lines, [&](const std::string& line) { return line.starts_with(last); });
    };
    std::unique_lock lock(m_mutex);
    if (!m_added.wait_for(lock, patience, [&] { return findLast() != m_lines.end(); }))
        throw std::runtime_error(fmt::format("no \"{}\" among: {}", last, fmt::join(m_lines, "; ")));

    const Lines taken(m_lines.begin(), findLast() + 1);
    m_lines.erase(m_lines.begin(), findLast() + 1);
    return taken;
}

Lines Reports::take()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_lines, {});
}

std::shared_ptr<ruv::IBaseCall> Reports::takeCall()
{
    std::unique_lock lock(m_mutex);
    if (!m_added.wait_for(lock, kPatience, [this] { return !m_calls.empty(); }))
        throw std::runtime_error("no call was reported");
    auto call = std::move(m_calls.front());
    m_calls.pop_front();
    return call;
}

ruv::ISession::Callback Reports::note(std::string line)
{
    return [this, line] { add(line); };
}

ruv::ISession::Completion Reports::noteResult(std::string line)
{
    return [this, line](bool result) { add(fmt::format("{} {}", line, result)); };
}

void Reports::startConfigure()
{
    add("start");
}

void Reports::endConfigure()
{
    add("end");
}

void Reports::ringtonesChanged(const std::map<int, std::string>& ringtones)
{
    std::string line = "ring tones";
    for (const auto& [number, name] : ringtones)
        line += fmt::format(" {}={}", number, name);
    add(line);
}

void Reports::playRingtone()
{
    add("play ring tone");
}

void Reports::newActionElement(const ruv::ActionData& action)
{
    add(fmt::format("action {} {}", action.id, action.name));
}

void Reports::newButtonElement(int id, const ruv::Button& button)
{
    add(fmt::format("button {} {}: id {}, melody {}, type {}, number {}", id, button.name, button.id, button.melody,
                    button.callType, button.callNumber));
}

void Reports::newCameraElement(int id, const std::string& name)
{
    add(fmt::format("camera {} {}", id, name));
}

void Reports::newDoorStationElement(int id, const std::string& name)
{
    add(fmt::format("door station {} {}", id, name));
}

void Reports::newHomeStationElement(int id, const std::string& name, int prefixed, const std::string& address,
                                    bool flag)
{
    add(fmt::format("home station {} {}: {}, '{}', {}", id, name, prefixed, address, flag));
}

void Reports::doorOpenerAutomatic(bool state)
{
    add(fmt::format("automatic {}", state));
}

void Reports::functionKeyUpdate(int key, ruv::FUNCTION_TYPE type, const std::string& text)
{
    add(fmt::format("key {} {}: function {}", key, text, static_cast<int>(type)));
}

void Reports::cameraChange(int camera)
{
    add(fmt::format("showing camera {}", camera));
}

void Reports::floorCall(const std::string& name, const int& melody)
{
    add(fmt::format("floor call {}: melody {}", name, melody));
}

void Reports::newDoorCallForwardingElement(int id, const ruv::Forwarding& forwarding)
{
    add(fmt::format("forwarding {} {}: button {}, active {}", id, forwarding.name, forwarding.doorCallId,
                    forwarding.activated));
}

void Reports::getConfigurationFailed(bool result)
{
    add(fmt::format("load failed {}", result));
}

void Reports::addCall(const char* kind, const std::shared_ptr<ruv::IBaseCall>& call)
{
    add(fmt::format("{} {}: melody {}", kind, call->getButtonName(), call->getMelody()));
    const std::lock_guard lock(m_mutex);
    m_calls.push_back(call);
    m_added.notify_all();
}

const Lines GatewayClient::kFirstLoad = {
    "start",
    "camera 1 Entrance camera",
    "camera 2 Garden camera",
    "camera 3 Garage camera",
    ("ring tones 1=Gong 2=Chime 3=Melodie 3 4=Melodie 4 5=Melodie 5 6=Melodie 6 7=Melodie 7 8=Melodie 8 9=Melodie 9 "
     "10=Melodie 10"),
    "button 1 Entrance: id 31, melody 3, type 0, number 0",
    "button 2 Back door: id 32, melody 4, type 0, number 0",
    "button 3 Kitchen: id 33, melody 5, type 1, number 21",
    "button 4 Studio: id 34, melody 6, type 2, number 22",
    "button 5 Landing: id 35, melody 7, type 0, number 0",
    "automatic false",
    "door station 11 Entrance",
    "door station 12 Back door",
    "action 41 Stair light",
    "action 42 Garage door",
    "key 1 Stair light: function 2",
    "key 2 Entrance: function 3",
    "home station 21 Kitchen: 0, '', true",
    "home station 22 Studio: 1, '<sip:studio@192.0.2.1>', true",
    "forwarding 51 To the mobile: button 31, active 0",
    "forwarding 52 To the office: button 32, active 1",
    "end",
};

GatewayClient::~GatewayClient()
{
    session.reset();
    const std::string keyStart = std::string(gateway::kPassword).substr(0, 8);
    EXPECT_EQ(trace.count(keyStart), 0);
    EXPECT_EQ(trace.count(gateway::toHex(keyStart)), 0);
}

void GatewayClient::startSession(const std::string& password)
{
    session = std::make_shared<ruv::Session>(gateway::kUser, password, gateway::kGatewayAddress);
    // The first session sets up oSIP's tables, which the gateway reads too. ThreadSanitizer cannot see that a datagram
    // orders the two, but it sees the gateway's lock.
    gateway.isRegistered();

    session->setEventFactory(&reports);
    session->setOnConnectionLost(reports.note("lost"));
    session->setOnReconnect(reports.note("reconnected"));
    session->setOnRegistrationRefreshed(reports.note("refreshed"));
    const auto onFailure = [this](ruv::SESSION_FAILURE failure) {
        reports.add(fmt::format("registration failure {}", static_cast<int>(failure)));
    };
    session->doRegister(reports.note("registration done"), onFailure, {}, {});
}

void GatewayClient::connect()
{
    startSession();
    ASSERT_THAT(reports.takeUntil("registration"), testing::ElementsAre("registration done"));
}

Lines GatewayClient::load(std::chrono::milliseconds patience)
{
    session->loadAllConfigurations();
    if (clock)
        clock->advance(kLoadDelay);
    return reports.takeUntil("end", patience);
}

void GatewayClient::connectAndLoad()
{
    connect();
    load();
    gateway.awaitIdle();
}

Lines GatewayClient::openDoor()
{
    session->doAction(kDoorOpener, reports.noteResult("opened"), 0);
    return reports.takeUntil("opened");
}

void GatewayClient::awaitMessages(std::size_t count)
{
    ASSERT_TRUE(eventually([&] { return gateway.received("MESSAGE").size() >= count; }));
}

bool GatewayClient::reaches(const std::shared_ptr<ruv::IBaseCall>& call, ruv::IBaseCall::STATE state)
{
    return eventually([&] { return call->getState() == state; });
}

} // namespace test
