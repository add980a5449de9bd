#pragma once

#include "ialsacontrol.h"
#include "plex/basestatemachine.h"
#include "statemachine/action/action_events.h"
#include "statemachine/connection/connection_events.h"
#include "statemachine/door_opener_automatic_state.h"
#include "statemachine/gui_menu/forwardings.h"
#include "statemachine/gui_menu/gui_menu_events.h"

#include <map>

namespace ruv::guimenu::state {

/// Carries out the menu's commands, applies and stores the user's settings, and publishes the gateway's configuration
/// as the menu lists. Entered with `connection::event::Success`. Dispatcher thread only.
class GuiMenu : public kelo::plex::StateMachineImpl<GuiMenu> {
public:
    /// The flags stay the caller's, and must outlive the machine.
    explicit GuiMenu(DoorOpenerAutomaticState* flags) : m_doorOpenerAutomatic(flags) {}

    void onEntry(const kelo::plex::Event& event) override;
    void onExit(const kelo::plex::Event& event) override;

protected:
    void setup() override;

private:
    using Names = std::map<int, std::string>;

    /// What the commands are checked against.
    struct Lists {
        Names cameras;
        Names doorStations;
        Names homeStations;
        Names actions;
        Names doorCalls;                                  ///< by index
        Names internalCalls;                              ///< by index
        std::map<int, int> doorButtonIds;                 ///< door button id to its index in `doorCalls`
        std::map<int, DoorButtonForwardings> forwardings; ///< by door button id
    };

    void openMixer();
    void addCommandTransitions();
    void addListTransitions();

    // The commands: gui_menu.cpp
    void startDoorStationCall(const event::StartDoorStationCall& command);
    void startHomeStationCall(const event::StartHomeStationCall& command);
    void callCamera(const event::CameraPress& command);
    void selectCamera(const event::CameraPress& command);
    void requestAction(const event::ActionPress& command);
    void previewRingtone(const event::RingtonePress& command);
    void setDoorCallRingtone(const event::DoorCallRingTone& command);
    void setInternalCallRingtone(const event::InternalCallRingTone& command);
    void setButtonMelody(const char* set, const event::ButtonMelodyEvent& command);
    void setDoorOpenerAutomatic(const event::DoorOpenerAutomaticPress& command);
    void setDoorCallForwarding(const event::DoorCallForwarding& command);
    void toggleDoorCallForwarding(const event::ToggleDoorCallForwarding& command);

    // The stored settings: gui_menu_settings.cpp
    void getRingtoneVolume();
    void getCallVolume();
    void getMicVolume();
    void getRecallTimeout();
    void readVolume(AudioChannel channel, const char* notANumber);
    void readSetting(const char* set, const std::string& key, const char* notANumber, std::function<void(int)> apply);
    void setAudio(const event::AudioPress& command);
    void changeRecallTimeout(const event::RecallTimeoutPress& command);
    void storeSetting(const char* set, const std::string& key, int value);
    void setVolume(AudioChannel channel, int percent);

    // The lists: gui_menu_lists.cpp
    void clearMenuSets();
    void publishCamera(const connection::event::NewCameraElement& camera);
    void publishDoorStation(const connection::event::NewDoorStationElement& station);
    void publishHomeStation(const connection::event::NewHomeStationElement& station);
    void publishAction(const action::event::NewActionElement& element);
    void publishEntry(const char* set, Names& list, int id, const std::string& name);
    void publishBellButton(const connection::event::NewButtonElement& element);
    void publishButtonMelody(const char* set, int index, int melody);
    void publishRingtones(const connection::event::RingtonesChanged& changed);
    void updateDoorOpenerAutomatic(const connection::event::DoorOpenerAutomatic& offer);
    void publishDoorOpenerAutomatic(bool on);
    void publishForwarding(const connection::event::NewDoorCallForwardingElement& element);
    void listForwarding(int id, const Forwarding& forwarding);
    void clearForwardings();
    void recheckForwardingsStatus();
    void scheduleForwardingsStatus();
    void publishForwardingsStatus(const event::UpdateForwardingsStatusTimeout& timeout);
    void clearSet(const char* set);
    void writeParameter(const char* set, const std::string& key, const std::string& value);

    std::shared_ptr<ISession> m_session; ///< empty in demonstration mode
    Lists m_lists;
    DoorOpenerAutomaticState* m_doorOpenerAutomatic;
    kelo::plex::PerInstance<std::unique_ptr<IAlsaControl>> m_alsaControl;
    kelo::plex::PerInstance<std::map<AudioChannel, std::unique_ptr<IAlsaControl::IAlsaChannel>>> m_mixerChannels;
    int m_forwardingsUpdateCounter = 0; ///< identifies the newest of the status time-outs under way
    bool m_forwardingsActive = false;   ///< as last written
};

} // namespace ruv::guimenu::state
