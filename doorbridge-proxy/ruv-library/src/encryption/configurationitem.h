#pragma once

#include "encryption/answer.h"
#include "encryption/irequest.h"
#include "tracing.h"

#include <mutex>

namespace ruv {

/// What all items share: the get request and the change flag.
class ConfigurationItem : public IRequest {
public:
    bool hasChanged() override { return m_hasChange; }
    void resetChange() override { m_hasChange = false; }
    std::string toString() override { return {}; }
    std::unique_ptr<MsgCmdGet> doUpdate(int) override { return std::make_unique<MsgCmdGet>(m_request); }

protected:
    explicit ConfigurationItem(const MsgCmdGet& request) : m_request(request) {}

    bool m_hasChange = false;

private:
    const MsgCmdGet m_request;
};

/// What tells one list from another on the wire and in the trace.
struct ListFormat {
    std::uint16_t listId;
    AnswerCheck check;
    const char* onUpdate = nullptr; ///< traced when a load begins
    const char* onData = "Got some data to handle";
};

/// An item that collects one entry per answer, adopts them together when the load has succeeded, and then reports
/// them all, changed or not.
template <class List>
class ListItem : public ConfigurationItem {
public:
    void handleData(const std::uint8_t* data, unsigned length) final
    {
        TRACE(Debug) << m_format.onData;
        const Answer answer(data, length);
        if (!acceptsType(answer))
            traceForeignType(answer);
        else if (m_format.check.passes(answer))
            collect(answer, m_pending);
    }

    bool hasChanged() final
    {
        {
            const std::lock_guard lock(m_mutex);
            m_hasChange = m_confirmed != m_pending;
            m_confirmed = m_pending;
        }
        report(confirmed());
        return m_hasChange;
    }

    std::unique_ptr<MsgCmdGet> doUpdate(int parameter) override
    {
        if (m_format.onUpdate)
            TRACE(Debug) << m_format.onUpdate;
        m_pending.clear();
        return ConfigurationItem::doUpdate(parameter);
    }

protected:
    explicit ListItem(const ListFormat& format) : ConfigurationItem(MsgCmdGet(format.listId)), m_format(format) {}

    /// The list of the last successful load. Any thread.
    List confirmed() const
    {
        const std::lock_guard lock(m_mutex);
        return m_confirmed;
    }

private:
    virtual bool acceptsType(const Answer& answer) const { return answer.isData(); }
    /// Adds a record that has passed the checks to the load in progress.
    virtual void collect(const Answer& answer, List& pending) = 0;
    /// Hands the confirmed list to the callback, which may call the item's getters.
    virtual void report(List list) = 0;

    const ListFormat m_format;
    List m_pending;
    mutable std::mutex m_mutex; ///< guards `m_confirmed`
    List m_confirmed;
};

} // namespace ruv
