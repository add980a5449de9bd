#include "encryption/homestation.h"

#include "encryption/stationtext.h"

namespace ruv {

namespace {

constexpr ListFormat kFormat{
    .listId = 0x04,
    .check = {.itemCode = 0x02, .idName = "foundHomeStation", .idTooSmall = "Homestation id is to small"},
    .onUpdate = "Do update, clear home station list",
};

} // namespace

HomeStation::HomeStation(Callback onNewHomeStation, ListCallback onList)
    : ListItem(kFormat), m_onNewHomeStation(std::move(onNewHomeStation)), m_onList(std::move(onList))
{
    TRACE(Debug) << "Create home station object";
}

void HomeStation::collect(const Answer& answer, List& pending)
{
    TRACE(Debug) << Trace::Value("foundHomeStation", answer.Id) << Trace::Value("s_Answer.Text", answer.Text) << "   "
                 << Trace::Value("s_Answer.Type", answer.Type);
    if (const auto text = StationText::parse(answer.Text))
        pending.try_emplace(answer.Id, HomeStationData{text->name, text->prefix ? 1 : 0, text->address, text->flag});
}

void HomeStation::report(List list)
{
    if (m_onList)
        m_onList(list);
    if (m_onNewHomeStation) {
        for (const auto& [id, station] : list)
            m_onNewHomeStation(id, station.name, station.prefixed, station.address, station.flag);
    }
    TRACE(Debug) << "Has home station changed?" << Trace::Value("m_hasChange", m_hasChange);
}

} // namespace ruv
