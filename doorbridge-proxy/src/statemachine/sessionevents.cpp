#include "statemachine/sessionevents.h"

#include "statemachine/action/action_events.h"
#include "statemachine/call/call_events.h"
#include "statemachine/connection/connection_events.h"

namespace ruv {

namespace {

constexpr std::chrono::milliseconds kEndConfigureDelay{1000};

} // namespace

void SessionEvents::startConfigure()
{
    m_connection.dispatchEvent(connection::event::StartConfigure{});
}

void SessionEvents::endConfigure()
{
    m_connection.dispatchEventDelayed(connection::event::EndConfigure{}, kEndConfigureDelay);
}

void SessionEvents::ringtonesChanged(const std::map<int, std::string>& ringtones)
{
    m_connection.dispatchEvent(connection::event::RingtonesChanged(ringtones));
}

void SessionEvents::incomingButtonCall(std::shared_ptr<IBaseCall> call)
{
    m_connection.dispatchEvent(call::event::IncomingButtonCall(std::move(call)));
}

void SessionEvents::incomingInternalCall(std::shared_ptr<IBaseCall> call)
{
    m_connection.dispatchEvent(call::event::IncomingInternalCall(std::move(call)));
}

void SessionEvents::incomingMelodyCall(std::shared_ptr<IBaseCall> call)
{
    incomingInternalCall(std::move(call));
}

void SessionEvents::playRingtone()
{
    m_connection.dispatchEvent(call::event::PlayRingtone{});
}

void SessionEvents::newActionElement(const ActionData& action)
{
    m_connection.dispatchEvent(action::event::NewActionElement(action));
}

void SessionEvents::newButtonElement(int id, const Button& button)
{
    m_connection.dispatchEvent(connection::event::NewButtonElement(id, button));
}

void SessionEvents::newCameraElement(int id, const std::string& name)
{
    m_connection.dispatchEvent(connection::event::NewCameraElement(id, name));
}

void SessionEvents::newDoorStationElement(int id, const std::string& name)
{
    m_connection.dispatchEvent(connection::event::NewDoorStationElement(id, name));
}

void SessionEvents::newHomeStationElement(int id, const std::string& name, int prefixed, const std::string& address,
                                          bool flag)
{
    m_connection.dispatchEvent(connection::event::NewHomeStationElement(id, name, prefixed, address, flag));
}

void SessionEvents::doorOpenerAutomatic(bool state)
{
    m_connection.dispatchEvent(connection::event::DoorOpenerAutomatic(state));
}

void SessionEvents::functionKeyUpdate(int key, FUNCTION_TYPE type, const std::string& text)
{
    m_connection.dispatchEvent(action::event::FunctionKeyUpdate(key, type, text));
}

void SessionEvents::cameraChange(int camera)
{
    m_connection.dispatchEvent(call::event::CameraChange(camera));
}

void SessionEvents::floorCall(const std::string& name, const int& melody)
{
    m_connection.dispatchEvent(call::event::FloorCall(name, melody));
}

void SessionEvents::newDoorCallForwardingElement(int id, const Forwarding& forwarding)
{
    m_connection.dispatchEvent(connection::event::NewDoorCallForwardingElement(id, forwarding));
}

void SessionEvents::getConfigurationFailed(bool result)
{
    m_connection.dispatchEvent(connection::event::GetConfigurationFailed(result));
}

} // namespace ruv
