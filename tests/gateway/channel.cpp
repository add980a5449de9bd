#include "gateway/channel.h"

#include "gateway/crypto.h"

#include <algorithm>
#include <iterator>

namespace test::gateway {

namespace {

constexpr std::size_t kKeyBytes = 16;

/// The third byte of a key stage's block says where in it the next key lies.
std::string keyWithin(const std::string& block)
{
    return block.substr(std::min<std::size_t>(static_cast<unsigned char>(block[2]), kBlockBytes - kKeyBytes),
                        kKeyBytes);
}

} // namespace

void Outbox::push(std::string body)
{
    m_bodies.push_back(std::move(body));
    if (m_bodies.size() == 1)
        sendFirst();
}

void Outbox::clear()
{
    m_sip.abandon(m_branch, "MESSAGE");
    m_bodies.clear();
}

void Outbox::sendFirst()
{
    const std::string text = requestText("MESSAGE", addressPanel(m_building.user, "gateway"), 1,
                                         {.type = "text/plain", .body = m_bodies.front()});
    m_branch = m_sip.request(text, [this](const SipMessage& response) {
        if (response.status < 200)
            return;
        m_bodies.pop_front();
        if (!m_bodies.empty())
            sendFirst();
    });
}

Channel::Channel(SipEndpoint& sip, const Building& building, Faults& faults,
                 std::function<void(const Request&)> carryOut)
    : m_building(building), m_faults(faults), m_carryOut(std::move(carryOut)), m_outbox(sip, building)
{
}

void Channel::handleBody(std::string_view body)
{
    if (body == "03" && m_stage == Stage::AwaitingAcknowledgement)
        return close();

    const std::string bytes = fromHex(body);
    if (bytes.size() != 1 + kBlockBytes)
        return;
    if (bytes[0] == 1) {
        open(decipher(m_building.password, bytes.substr(1)));
    } else if (bytes[0] == 3 && m_stage == Stage::AwaitingRequest) {
        if (const auto request = parseRequest(decipher(m_keys.back(), bytes.substr(1))))
            answer(*request);
    }
}

void Channel::abandonExchange()
{
    m_outbox.clear();
    m_stage = Stage::Closed;
}

void Channel::open(std::string_view block)
{
    abandonExchange();
    const std::string ownBlock = randomBytes(kBlockBytes);
    const std::string stageKey = keyWithin(std::string(block));
    m_keys.insert(m_keys.end(), {stageKey, keyWithin(ownBlock)});
    m_stage = Stage::AwaitingRequest;
    m_outbox.push("02" + toHex(encipher(stageKey, ownBlock)));
}

void Channel::answer(Request request)
{
    request.refused = request.type != Request::Get && m_faults.refusals > 0;
    m_log.push_back(request);

    if (request.type == Request::Get) {
        std::vector<std::string> records = m_faults.strayRecords;
        std::ranges::copy(listRecords(m_building, request), std::back_inserter(records));
        const auto& silence = m_faults.silentGet;
        const bool silent = silence && silence->list == request.code && silence->parameter == request.parameter;
        if (silent)
            records.resize(std::min(records.size(), silence->recordsFirst));
        for (const std::string& record : records)
            sendRecord(record);
        if (silent)
            m_faults.silentGet.reset();
        else
            close();
        return;
    }

    m_stage = Stage::AwaitingAcknowledgement;
    sendRecord(acknowledgementRecord(!request.refused));
    if (request.refused)
        --m_faults.refusals;
    else
        m_carryOut(request);
}

void Channel::sendRecord(std::string record)
{
    record.resize(kBlockBytes);
    m_outbox.push("03" + toHex(encipher(m_keys.back(), record)));
}

void Channel::close()
{
    m_stage = Stage::Closed;
    m_outbox.push("0400");
}

} // namespace test::gateway
