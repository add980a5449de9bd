#pragma once

#include "service/store.h"
#include "wire/websocket.h"

namespace devlink {

/// Answers the requests and tells the clients what has changed. The server's thread only.
class Service final : public WebsocketServer::Handler {
public:
    Service(WebsocketServer& server, Store& store);

    void onFrame(ClientId client, const std::string& frame) override;
    void onClosed(ClientId client) override;
    void onStopSignal() override;

private:
    /// A channel or data point. It exists from its first mention.
    struct Object {
        std::string name{};
        std::string urn{};
        std::optional<std::string> value{};
        std::string state = "0";
        ClientId owner = 0; ///< who has enabled it; 0 while disabled
    };

    /// One request on its way. A command adds its results to `response`.
    struct Call {
        ClientId client;
        Fields request;
        Json& response;
    };

    void execute(const Call& call);

    void registerApplication(const Call& call);
    void getValue(const Call& call);
    void setValue(const Call& call);
    void setValueState(const Call& call);
    void getAppValue(const Call& call);
    void setAppValue(const Call& call);
    void deleteAppValue(const Call& call);
    void getConfiguration(const Call& call);
    void setConfiguration(const Call& call);
    void getDeviceConfig(const Call& call);
    void setDeviceConfig(const Call& call);
    void forceSave(const Call& call);
    void announce(const Call& call);
    void shutdown(const Call& call);

    ObjectId resolve(const Fields& address) const;
    Object& object(ObjectId id);
    void tellOwner(const Object& object, const char* type, const Json& details);
    void announceChange(const std::string& what);
    void publish(const char* type, Json event, ClientId except = 0);

    WebsocketServer& m_server;
    Store& m_store;
    std::map<ObjectId, Object> m_objects;
    std::map<std::string, std::string> m_deviceConfig;
};

} // namespace devlink
