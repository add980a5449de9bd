#pragma once

#include "encryption/configurationitem.h"
#include "encryption/records.h"

#include <functional>
#include <vector>

namespace ruv {

/// The gateway's actions, in the order in which it delivers them.
class Action : public ListItem<std::vector<ActionData>> {
public:
    using List = std::vector<ActionData>;
    using Callback = std::function<void(const ActionData& action)>;

    explicit Action(Callback onNewAction);

    List getActions() const { return confirmed(); }

private:
    void collect(const Answer& answer, List& pending) override;
    void report(List list) override;

    const Callback m_onNewAction;
};

} // namespace ruv
