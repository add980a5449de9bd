#pragma once

#include "encryption/configurationitem.h"

#include <functional>
#include <map>

namespace ruv {

/// The names of the gateway's cameras, by its camera id.
class Camera : public ListItem<std::map<int, std::string>> {
public:
    using List = std::map<int, std::string>;
    using Callback = std::function<void(int gatewayCameraId, const std::string& name)>;

    explicit Camera(Callback onNewCamera);

    std::string toString() override;
    List getCameras() const { return confirmed(); }

private:
    void collect(const Answer& answer, List& pending) override;
    void report(List list) override;

    const Callback m_onNewCamera;
};

} // namespace ruv
