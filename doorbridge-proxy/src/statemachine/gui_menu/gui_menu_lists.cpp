#include "statemachine/gui_menu/gui_menu.h"

#include "plex/dsc/dsc_events.h"
#include "statemachine/gui_buttons/gui_button_events.h"
#include "tracing.h"
#include "zubchannels/datapoints.h"
#include "zubchannels/menu_sets.h"

#include <algorithm>

namespace ruv::guimenu::state {

namespace {

using namespace std::chrono_literals;

/// Forwardings arrive one by one; their status is written once they have stopped coming for this long.
constexpr auto kForwardingsQuietTime = 1000ms;

std::string buttonKey(std::string_view prefix, int index)
{
    return std::string(prefix) + std::to_string(index);
}

} // namespace

void GuiMenu::clearMenuSets()
{
    for (const char* set : {kCamerasSet, kDoorStationsSet, kDoorCallsSet, kActionsSet, kRingTonesSet,
                            kDoorOpenerAutomaticSet, kInternalCallsSet, kHomeStationsSet, kForwardingsSet})
        clearSet(set);
    m_lists = {};
}

void GuiMenu::publishCamera(const connection::event::NewCameraElement& camera)
{
    publishEntry(kCamerasSet, m_lists.cameras, camera.m_id, camera.m_name);
}

void GuiMenu::publishDoorStation(const connection::event::NewDoorStationElement& station)
{
    publishEntry(kDoorStationsSet, m_lists.doorStations, station.m_id, station.m_name);
}

void GuiMenu::publishHomeStation(const connection::event::NewHomeStationElement& station)
{
    publishEntry(kHomeStationsSet, m_lists.homeStations, station.m_id, station.m_name);
}

void GuiMenu::publishAction(const action::event::NewActionElement& element)
{
    publishEntry(kActionsSet, m_lists.actions, element.m_action.id, element.m_action.name);
}

void GuiMenu::publishEntry(const char* set, Names& list, int id, const std::string& name)
{
    list[id] = name;
    writeParameter(set, std::to_string(id), name);
}

void GuiMenu::publishBellButton(const connection::event::NewButtonElement& element)
{
    const int index = element.m_id;
    const Button& button = element.m_button;
    const bool internal = button.callType != 0;
    const char* set = internal ? kInternalCallsSet : kDoorCallsSet;
    Names& list = internal ? m_lists.internalCalls : m_lists.doorCalls;

    list[index] = button.name;
    if (!internal)
        m_lists.doorButtonIds[button.id] = index;
    writeParameter(set, buttonKey(kNamePrefix, index), button.name);
    publishButtonMelody(set, index, button.melody);
    writeParameter(set, kCountKey, std::to_string(list.size()));
}

void GuiMenu::publishButtonMelody(const char* set, int index, int melody)
{
    writeParameter(set, buttonKey(kRingtonePrefix, index), std::to_string(melody));
}

void GuiMenu::publishRingtones(const connection::event::RingtonesChanged& changed)
{
    for (const auto& [melody, name] : changed.m_ringtones)
        writeParameter(kRingTonesSet, std::to_string(melody), name);
}

void GuiMenu::updateDoorOpenerAutomatic(const connection::event::DoorOpenerAutomatic& offer)
{
    m_doorOpenerAutomatic->available = offer.m_state;
    if (offer.m_state)
        publishDoorOpenerAutomatic(m_doorOpenerAutomatic->on);
    else
        dispatchEvent(guiButton::event::ToogleDoorOff{});
}

void GuiMenu::publishDoorOpenerAutomatic(bool on)
{
    if (m_doorOpenerAutomatic->available)
        writeParameter(kDoorOpenerAutomaticSet, kStatusKey, on ? kStatusOn : kStatusOff);
}

void GuiMenu::publishForwarding(const connection::event::NewDoorCallForwardingElement& element)
{
    listForwarding(element.m_id, element.m_forwarding);
    scheduleForwardingsStatus();
}

void GuiMenu::listForwarding(int id, const Forwarding& forwarding)
{
    const int doorButtonId = forwarding.doorCallId;
    const auto index = m_lists.doorButtonIds.find(doorButtonId);
    if (index == m_lists.doorButtonIds.end()) {
        TRACE(Warn) << "could not find door button #1" << Trace::Value("event.getId()", id);
        return;
    }
    const auto doorCall = m_lists.doorCalls.find(index->second);
    if (doorCall == m_lists.doorCalls.end()) {
        TRACE(Warn) << "could not find door button #2" << Trace::Value("event.getId()", id);
        return;
    }
    auto& forwardings = m_lists.forwardings.try_emplace(doorButtonId, doorButtonId, doorCall->second).first->second;
    forwardings.add(id, forwarding);
    writeParameter(kForwardingsSet, std::to_string(doorButtonId), forwardings.toJson());
}

void GuiMenu::clearForwardings()
{
    clearSet(kForwardingsSet);
    m_lists.forwardings.clear();
    recheckForwardingsStatus();
}

// When the last forwarding has been removed, no element arrives that would correct the status.
void GuiMenu::recheckForwardingsStatus()
{
    if (m_forwardingsActive)
        scheduleForwardingsStatus();
}

void GuiMenu::scheduleForwardingsStatus()
{
    dispatchEventDelayed(event::UpdateForwardingsStatusTimeout{++m_forwardingsUpdateCounter}, kForwardingsQuietTime);
}

void GuiMenu::publishForwardingsStatus(const event::UpdateForwardingsStatusTimeout& timeout)
{
    if (timeout.counter != m_forwardingsUpdateCounter)
        return;
    m_forwardingsUpdateCounter = 0;
    m_forwardingsActive =
        std::ranges::any_of(m_lists.forwardings, [](const auto& entry) { return entry.second.isActive(); });
    dispatchEvent(kelo::dsc::event::SetValue{FORWARDINGS_ACTIVE_DATAPOINT, m_forwardingsActive ? "1" : "0"});
}

void GuiMenu::clearSet(const char* set)
{
    writeParameter(set, "", "");
}

void GuiMenu::writeParameter(const char* set, const std::string& key, const std::string& value)
{
    dispatchEvent(kelo::dsc::event::SetParameter{MENU_CHANNEL, set, key, value});
}

} // namespace ruv::guimenu::state
