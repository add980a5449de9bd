#pragma once

#include "encryption/configurationitem.h"
#include "encryption/records.h"

#include <functional>
#include <map>

namespace ruv {

/// The outdoor units that the panel can call, by id.
class DoorStation : public ListItem<std::map<int, DoorStationData>> {
public:
    using List = std::map<int, DoorStationData>;
    using Callback = std::function<void(int id, const std::string& name)>;

    explicit DoorStation(Callback onNewDoorStation);

    List getDoorStations() const { return confirmed(); }

private:
    void collect(const Answer& answer, List& pending) override;
    void report(List list) override;

    const Callback m_onNewDoorStation;
};

} // namespace ruv
