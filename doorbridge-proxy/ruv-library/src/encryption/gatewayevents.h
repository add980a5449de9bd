#pragma once

#include "encryption/messagebody.h"
#include "sip/sipbaseeventhandler.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

namespace ruv {

/// Receives the plain MESSAGEs in which one gateway announces events; those from any other address are ignored.
/// Any thread may use it.
class GatewayEvents : public SipBaseEventHandler {
public:
    /// Runs on SipWorker with no lock held, after the getters have taken on what the event carries.
    using Handler = std::function<void(GatewayEvents*)>;

    explicit GatewayEvents(const std::string& gatewayAddress);
    /// Waits for a handler that runs on another thread, so hold no lock that a handler takes.
    ~GatewayEvents() override;

    /// Replaces the handler of that type, which is a GATEWAY_EVENT.
    void registerEventHandler(int eventType, const Handler& handler);

    bool getStatusFlag() const { return m_statusFlag; }
    /// The gateway's camera id from the last camera change that could be read; 0 before the first.
    int getActualCamera() const { return m_actualCamera; }

private:
    void onMessage(const sip::Event& event);
    /// False for a type that carries nothing to keep.
    bool takeValue(const GatewayEventBody& body);
    Handler handlerFor(int eventType);

    std::atomic<bool> m_statusFlag = false;
    std::atomic<int> m_actualCamera = 0;
    std::mutex m_mutex; ///< guards `m_eventHandlers`
    std::map<int, Handler> m_eventHandlers;
};

} // namespace ruv
