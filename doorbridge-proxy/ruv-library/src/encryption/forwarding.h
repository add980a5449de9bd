#pragma once

#include "encryption/configurationitem.h"
#include "encryption/records.h"

#include <functional>
#include <map>

namespace ruv {

/// The door-call forwardings, by number.
class Forwardings : public ListItem<std::map<int, Forwarding>> {
public:
    using List = std::map<int, Forwarding>;
    using Callback = std::function<void(int number, const Forwarding& forwarding)>;

    explicit Forwardings(Callback onForwarding);

    std::string toString() override;
    List getForwardings() const { return confirmed(); }

private:
    bool acceptsType(const Answer& answer) const override;
    void collect(const Answer& answer, List& pending) override;
    void report(List list) override;

    const Callback m_onForwarding;
};

} // namespace ruv
