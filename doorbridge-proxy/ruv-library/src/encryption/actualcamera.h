#pragma once

#include "encryption/configurationitem.h"

#include <atomic>

namespace ruv {

/// The id of the gateway's current camera; -1 before the first answer.
class ActualCamera : public ConfigurationItem {
public:
    ActualCamera();

    void handleData(const std::uint8_t* data, unsigned length) override;
    std::string toString() override { return std::to_string(m_actualCamera); }

private:
    std::atomic<int> m_actualCamera = -1;
};

} // namespace ruv
