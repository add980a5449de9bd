#pragma once

#include "encryption/configurationitem.h"
#include "encryption/records.h"

#include <functional>
#include <map>

namespace ruv {

/// The other indoor stations of the installation, by id.
class HomeStation : public ListItem<std::map<int, HomeStationData>> {
public:
    using List = std::map<int, HomeStationData>;
    using Callback =
        std::function<void(int id, const std::string& name, int prefixed, const std::string& address, bool flag)>;
    /// Hears the whole list at the end of each load, before `Callback` hears of each station.
    using ListCallback = std::function<void(const List& stations)>;

    explicit HomeStation(Callback onNewHomeStation, ListCallback onList = {});

    List getHomeStations() const { return confirmed(); }

private:
    void collect(const Answer& answer, List& pending) override;
    void report(List list) override;

    const Callback m_onNewHomeStation;
    const ListCallback m_onList;
};

} // namespace ruv
