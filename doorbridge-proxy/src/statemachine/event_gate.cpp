#include "statemachine/event_gate.h"

#include <mutex>

namespace ruv {

using kelo::plex::Event;
using kelo::plex::StateMachine;

struct EventSender::Link {
    std::mutex mutex;
    StateMachine* machine = nullptr; ///< null once closed; written only on the dispatcher thread, under the mutex
};

void EventSender::dispatchEvent(const Event& event) const
{
    dispatchEventDelayed(event, {});
}

void EventSender::dispatchEventDelayed(const Event& event, std::chrono::milliseconds delay) const
{
    const std::shared_ptr<const Event> copy = event.clone();
    enqueue([copy](StateMachine& machine) { rootOf(machine).processEvent(*copy, true); }, delay);
}

void EventSender::localEvent(const Event& event) const
{
    const std::shared_ptr<const Event> copy = event.clone();
    enqueue([copy](StateMachine& machine) { machine.processEvent(*copy, true); });
}

void EventSender::post(std::function<void()> function) const
{
    enqueue([function = std::move(function)](StateMachine&) { function(); });
}

StateMachine& EventSender::rootOf(StateMachine& machine)
{
    return machine.getStateMachine() ? rootOf(*machine.getStateMachine()) : machine;
}

void EventSender::enqueue(std::function<void(StateMachine&)> delivery, std::chrono::milliseconds delay) const
{
    // A copy, since the message may run at once and destroy whatever holds this sender.
    const auto link = m_link;
    if (!link)
        return;
    const std::lock_guard lock(link->mutex);
    if (!link->machine)
        return;

    auto message = [link, delivery = std::move(delivery)] {
        if (link->machine)
            delivery(*link->machine);
    };
    if (delay == delay.zero())
        link->machine->getDispatcher()->post(std::move(message));
    else
        link->machine->getDispatcher()->postDelayed(delay, std::move(message));
}

void EventGate::open(StateMachine& machine)
{
    close();
    m_link = std::make_shared<Link>();
    m_link->machine = &machine;
}

void EventGate::close()
{
    if (m_link) {
        const std::lock_guard lock(m_link->mutex);
        m_link->machine = nullptr;
    }
}

} // namespace ruv
