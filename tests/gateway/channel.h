#pragma once

#include "gateway/records.h"
#include "gateway/sip_endpoint.h"

#include <deque>

namespace test::gateway {

/// MESSAGE bodies for the panel. Each leaves when the one before is answered, so that no loss reorders them.
class Outbox {
public:
    Outbox(SipEndpoint& sip, const Building& building) : m_sip(sip), m_building(building) {}

    void push(std::string body);
    void clear();
    bool isEmpty() const { return m_bodies.empty(); }

private:
    void sendFirst();

    SipEndpoint& m_sip;
    const Building& m_building;
    std::deque<std::string> m_bodies;
    std::string m_branch;
};

/// The gateway's side of the enciphered configuration channel. It is strict: what is not exactly as agreed gets no
/// reply, and the panel's attempt runs out.
class Channel {
public:
    /// `carryOut` gets each action and command that is not refused.
    Channel(SipEndpoint& sip, const Building& building, Faults& faults, std::function<void(const Request&)> carryOut);

    void handleBody(std::string_view body);
    void abandonExchange();

    bool isIdle() const { return m_stage == Stage::Closed && m_outbox.isEmpty(); }
    const std::vector<Request>& log() const { return m_log; }
    const std::vector<std::string>& keys() const { return m_keys; }

private:
    enum class Stage { Closed, AwaitingRequest, AwaitingAcknowledgement };

    void open(std::string_view block);
    void answer(Request request);
    void sendRecord(std::string record);
    void close();

    const Building& m_building;
    Faults& m_faults;
    std::function<void(const Request&)> m_carryOut;
    Outbox m_outbox;
    Stage m_stage = Stage::Closed;
    std::vector<std::string> m_keys; ///< two for each exchange; the last is that of the payload
    std::vector<Request> m_log;
};

} // namespace test::gateway
