#pragma once

#include "plex/basestatemachine.h"
#include "plex/dsc/dsc_events.h"

#include <map>

namespace kelo::dsc::state {

struct Idle : plex::StateImpl<Idle> {};
struct NotReady : plex::StateImpl<NotReady> {};
struct Ready : plex::StateImpl<Ready> {};

/// Turns each request event into one call on the client, at once and without waiting for earlier answers. A region of
/// the root machine. It never withdraws its callbacks, so the client must not call back after the machine is gone.
class DSC : public plex::StateMachineImpl<DSC> {
public:
    explicit DSC(IDeviceStackClient* client) : m_client(client) {}

    void onEntry(const plex::Event&) override;

private:
    using Error = IDeviceStackClient::Error;

    void setup() override;
    void onReady(bool ready);

    void setZUBValue(const event::SetValue& event);
    void setZUBValueTunneling(const event::SetValueTunneling& event);
    void getValue(const event::GetValue& event);
    void getAppValue(const event::GetAppValue& event);
    void setAppValue(const event::SetAppValue& event);
    void setParameter(const event::SetParameter& event);
    void setMetadata(const event::SetMetadata& event);
    void getMetadata(const event::GetMetadata& event);
    void request(const event::StartRequest& event);

    IDeviceStackClient::ValueCallback retryOrFail(event::SetValue retry);
    IDeviceStackClient::ResultCallback completion(IDeviceStackClient::ErrorCallback callback, const char* operation,
                                                  const std::string& key);

    IDeviceStackClient* m_client;
    std::map<std::uint64_t, std::uint64_t> m_writeCounts; ///< by data point
};

} // namespace kelo::dsc::state
