#include "gateway.h"

#include "session.h"
#include "tracing.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>

namespace ruv {

namespace {

/// Where a discovery reply holds what.
struct DiscoveryReply {
    static constexpr std::uint8_t kMark = 0xF0;
    static constexpr std::size_t kMacOffset = 7;
    static constexpr std::size_t kMacBytes = 6;
    static constexpr std::size_t kFlagOffset = 13;
    static constexpr std::size_t kAddressesOffset = 14;
    static constexpr std::size_t kAddressBytes = 4;
    static constexpr std::size_t kNameOffset = 30;
};

} // namespace

bool Gateway::isReply(const std::vector<char>& datagram)
{
    return datagram.size() > DiscoveryReply::kNameOffset &&
           static_cast<std::uint8_t>(datagram.front()) == DiscoveryReply::kMark;
}

Gateway::Gateway(const std::vector<char>& reply)
{
    using Reply = DiscoveryReply;
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size());

    const auto name = reply.begin() + Reply::kNameOffset;
    m_name.assign(name, std::find(name, reply.end(), '\0'));
    m_macAddress = fmt::format("{:02X}", fmt::join(bytes.subspan(Reply::kMacOffset, Reply::kMacBytes), ":"));
    m_flag = bytes[Reply::kFlagOffset] != 0;
    for (std::size_t offset = Reply::kAddressesOffset; std::string & address : m_addresses) {
        address = fmt::format("{}", fmt::join(bytes.subspan(offset, Reply::kAddressBytes), "."));
        offset += Reply::kAddressBytes;
    }
    TRACE(Verbose) << Trace::Value("create gateway", m_name);
}

Gateway::Gateway(const std::string& ip) : m_name("free ip gateway"), m_addresses{ip}
{
    TRACE(Verbose) << Trace::Value("create gateway", m_name);
}

Gateway::~Gateway()
{
    TRACE(Verbose) << Trace::Value("delete gateway", m_name);
    m_lifeline.cut();
}

bool Gateway::operator==(const Gateway& other) const
{
    return m_name == other.m_name && m_macAddress == other.m_macAddress && m_addresses == other.m_addresses &&
           m_flag == other.m_flag;
}

void Gateway::requestSession(const std::string& user, const std::string& password, SuccessCallback onSuccess,
                             FailureCallback onFailure)
{
    TRACE(Verbose) << "request Session";
    const std::shared_ptr<ISession> session = std::make_shared<Session>(user, password, getIpAddress());
    {
        const std::lock_guard lock(m_mutex);
        m_pendingSessions[session.get()] = session;
    }

    const auto succeed = [this, key = session.get(), onSuccess] { endRequest(key, onSuccess); };
    const auto fail = [this, key = session.get(), onFailure](SESSION_FAILURE failure) {
        endRequest(key, [&](const auto& failed) { onFailure(failed->getRegisterId(), failure); });
    };
    session->doRegister(m_lifeline.guard(succeed), m_lifeline.guard(fail), nullptr, nullptr);
}

void Gateway::endRequest(const ISession* session, const SuccessCallback& conclude)
{
    std::unique_lock lock(m_mutex);
    auto pending = m_pendingSessions.extract(session);
    if (!pending)
        return;
    lock.unlock();
    conclude(pending.mapped());

    lock.lock();
    m_endedSessions.push_back(std::move(pending.mapped()));
    m_releaseTimer = kelo::TimeHelper::instance().addDelay({}, m_lifeline.guard([this] { releaseEndedSessions(); }));
}

void Gateway::releaseEndedSessions()
{
    std::vector<std::shared_ptr<ISession>> released; // After the lock.
    const std::lock_guard lock(m_mutex);
    released.swap(m_endedSessions);
}

} // namespace ruv
