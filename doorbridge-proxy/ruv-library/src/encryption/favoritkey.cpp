#include "encryption/favoritkey.h"

namespace ruv {

namespace {

constexpr std::uint16_t kListId = 0x05;

} // namespace

FavoritKey::FavoritKey(int key, Callback onFunctionKey)
    : ConfigurationItem(MsgCmdGet(kListId, key)), m_key(key), m_onFunctionKey(std::move(onFunctionKey))
{
    TRACE(Debug) << "create favorieKey" << Trace::Value("Key", m_key);
}

void FavoritKey::handleData(const std::uint8_t* data, unsigned length)
{
    const Answer answer(data, length);
    if (!answer.isData()) {
        traceForeignType(answer);
        return;
    }
    if (answer.Id != m_key) {
        TRACE(Error) << "favorite key id not match" << Trace::Value("expected key", m_key)
                     << Trace::Value("received key", answer.Id);
        return;
    }
    const auto type = static_cast<FUNCTION_TYPE>(answer.Type);
    if (type == m_functionType && answer.Text == m_text)
        return;

    m_text = answer.Text;
    m_functionType = type;
    m_hasChange = true;
    if (m_onFunctionKey)
        m_onFunctionKey(m_functionType, m_text);
    TRACE(Info) << "FunctionKey changed" << Trace::Value("key", m_key) << Trace::Value("functionType", m_functionType);
}

} // namespace ruv
