#pragma once

#include "encryption/configurationitem.h"
#include "encryption/records.h"

#include <functional>
#include <map>

namespace ruv {

/// The same list as HomeStation's, with each station's prefix kept.
class InternalCall : public ListItem<std::map<int, InternalCallData>> {
public:
    using List = std::map<int, InternalCallData>;
    using Callback = std::function<void(int id, const InternalCallData& data)>;

    explicit InternalCall(Callback onNewInternalCall);

    std::string toString() override;
    List getInternalCalls() const { return confirmed(); }

private:
    void collect(const Answer& answer, List& pending) override;
    void report(List list) override;

    const Callback m_onNewInternalCall;
};

} // namespace ruv
