#pragma once

#include "encryption/configurationitem.h"
#include "encryption/records.h"

#include <functional>
#include <map>

namespace ruv {

/// The bell buttons, by button number: the position of their answer within the load, from 1, and not their id.
class BellButton : public ListItem<std::map<int, Button>> {
public:
    using List = std::map<int, Button>;
    using Callback = std::function<void(int buttonNumber, const Button& button)>;

    explicit BellButton(Callback onNewButton);

    std::unique_ptr<MsgCmdGet> doUpdate(int parameter) override;
    List getButtons() const { return confirmed(); }

private:
    void collect(const Answer& answer, List& pending) override;
    void report(List list) override;

    const Callback m_onNewButton;
    int m_answerCount = 1;
};

} // namespace ruv
