#include "encryption/doorstation.h"

namespace ruv {

namespace {

constexpr ListFormat kFormat{
    .listId = 0x03,
    .check = {.itemCode = 0x03, .idName = "foundDoorStation", .idTooSmall = "Door station id is too small"},
    .onUpdate = "Do update, clear door station list",
};

int kindOf(int type)
{
    switch (type) {
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        return 0;
    }
}

} // namespace

DoorStation::DoorStation(Callback onNewDoorStation) : ListItem(kFormat), m_onNewDoorStation(std::move(onNewDoorStation))
{
    TRACE(Debug) << "Create bell door station object";
}

void DoorStation::collect(const Answer& answer, List& pending)
{
    TRACE(Debug) << Trace::Value("foundDoorStation", answer.Id) << Trace::Value("s_Answer.Text", answer.Text)
                 << Trace::Value("s_Answer.Type", answer.Type) << Trace::Value("foundDoorStation", answer.Id);
    pending.try_emplace(answer.Id, DoorStationData{answer.Text, kindOf(answer.Type)});
}

void DoorStation::report(List list)
{
    if (m_onNewDoorStation) {
        for (const auto& [id, station] : list)
            m_onNewDoorStation(id, station.name);
    }
    TRACE(Debug) << "Has door station changed?" << Trace::Value("m_hasChange", m_hasChange);
}

} // namespace ruv
