#pragma once

#include "encryption/configurationitem.h"

#include <functional>

namespace ruv {

/// The name of the floor-call button that was pressed last. Keeps nothing: every answer is reported at once.
class LastFloorCall : public ConfigurationItem {
public:
    using Callback = std::function<void(const std::string& name)>;

    explicit LastFloorCall(Callback onLastFloorCall);

    void handleData(const std::uint8_t* data, unsigned length) override;
    std::unique_ptr<MsgCmdGet> doUpdate(int parameter) override;

private:
    const Callback m_onLastFloorCall;
};

} // namespace ruv
