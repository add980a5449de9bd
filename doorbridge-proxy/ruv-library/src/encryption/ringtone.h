#pragma once

#include "encryption/configurationitem.h"

#include <functional>
#include <map>

namespace ruv {

/// The names of the gateway's melodies, by melody number. Reported as one map.
class RingTone : public ListItem<std::map<int, std::string>> {
public:
    using List = std::map<int, std::string>;
    using Callback = std::function<void(List& melodies)>;

    explicit RingTone(Callback onRingtones);

    std::string toString() override;
    /// One melody as a JSON object whose name is not escaped; empty for an unknown number.
    std::string getRingToneJson(int number) const;
    List getRingTones() const { return confirmed(); }

private:
    void collect(const Answer& answer, List& pending) override;
    void report(List list) override;

    const Callback m_onRingtones;
};

} // namespace ruv
