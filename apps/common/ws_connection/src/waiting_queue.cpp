#include "waiting_queue.h"

#include "debug_form.h"
#include "logging.h"

namespace oxa {

namespace {

constexpr std::string_view kLogTarget = "oxa_ws_connection::waiting_queue";

} // namespace

WaitingQueue::Items::WriteGuard WaitingQueue::obtain_mutex_lock()
{
    auto items = m_items.write_anyway();
    if (m_items.is_poisoned())
        LOG(Error, "WaitingQueue::obtain_mutex_lock - Recovered from mutex poisoning: {}", debug_form(*items));
    return items;
}

void WaitingQueue::push(WsEvent event)
{
    const auto items = obtain_mutex_lock();
    items->push_back(std::move(event));
    m_available.notify_one();
}

void WaitingQueue::clear()
{
    m_available.notify_all();
    obtain_mutex_lock()->clear();
}

std::optional<WsEvent> WaitingQueue::wait_pop(const std::atomic<bool>& running)
{
    auto items = obtain_mutex_lock();
    while (running && items->empty())
        items.wait(m_available);
    if (!running)
        return std::nullopt;
    WsEvent event = std::move(items->front());
    items->pop_front();
    return event;
}

} // namespace oxa
