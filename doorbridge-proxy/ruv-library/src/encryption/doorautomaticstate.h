#pragma once

#include "encryption/configurationitem.h"

#include <atomic>
#include <functional>

namespace ruv {

/// Whether the door-opener automatic is switched on. Every accepted answer is reported at once, changed or not.
class DoorAutomaticState : public ConfigurationItem {
public:
    using Callback = std::function<void(bool on)>;

    explicit DoorAutomaticState(Callback onDoorAutomaticState);

    void handleData(const std::uint8_t* data, unsigned length) override;
    std::string toString() override { return std::to_string(getState()); }

    /// 0 off, 1 on, -1 before the first answer. Any thread.
    int getState() const { return m_doorAutomaticState; }

private:
    const Callback m_onDoorAutomaticState;
    std::atomic<int> m_doorAutomaticState = -1;
};

} // namespace ruv
