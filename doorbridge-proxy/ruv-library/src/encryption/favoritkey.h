#pragma once

#include "encryption/configurationitem.h"
#include "encryption/records.h"

#include <functional>

namespace ruv {

/// The function and text of favourite key 1 or 2. Only an answer that changes them is reported, and at once.
class FavoritKey : public ConfigurationItem {
public:
    using Callback = std::function<void(FUNCTION_TYPE type, const std::string& text)>;

    FavoritKey(int key, Callback onFunctionKey);

    void handleData(const std::uint8_t* data, unsigned length) override;
    std::string toString() override { return std::to_string(static_cast<int>(m_functionType)); }

    /// Like `toString`, only from the callback or a completion, or while no load of this item is queued.
    FUNCTION_TYPE getFunctionType() const { return m_functionType; }
    std::string getText() const { return m_text; }

private:
    const int m_key;
    FUNCTION_TYPE m_functionType = FUNCTION_TYPE::Unknown;
    const Callback m_onFunctionKey;
    std::string m_text;
};

} // namespace ruv
