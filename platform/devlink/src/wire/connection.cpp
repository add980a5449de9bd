#include "wire/connection.h"

#include <future>

namespace devlink {

namespace {

constexpr std::chrono::seconds kAnswerTimeout{20};
constexpr ObjectId kPressStateOffset = 1;

} // namespace

Connection::Connection(Notice onNotice, std::function<void()> onLost)
    : m_onNotice(std::move(onNotice)), m_onLost(std::move(onLost)),
      m_socket([this](const std::string& text) { onFrame(text); }, [this] { this->onLost(); })
{
}

std::string Connection::send(Json request, Answer onAnswer)
{
    const std::lock_guard lock(m_mutex);
    if (m_lost)
        return {};
    const auto queryId = std::to_string(++m_lastQueryId);
    request[kQueryId] = queryId;
    m_pending[queryId] = std::move(onAnswer);
    m_socket.send(kelo::json::write({{"request", std::move(request)}}));
    return queryId;
}

Json Connection::exchange(Json request)
{
    // The callback is the promise's only owner, so a lost connection breaks it.
    auto promise = std::make_shared<std::promise<Json>>();
    auto answer = promise->get_future();
    send(std::move(request),
         [promise = std::move(promise)](const std::string&, const Json& frame) { promise->set_value(frame); });

    if (answer.wait_for(kAnswerTimeout) != std::future_status::ready)
        throw std::runtime_error("the service does not answer");
    try {
        return answer.get();
    } catch (const std::future_error&) {
        throw std::runtime_error("the connection to the service is lost");
    }
}

Json Connection::call(Json request)
{
    return successOf(exchange(std::move(request)));
}

std::string Connection::get(ObjectId id)
{
    return textAt(call({{"command", "GetValue"}, {"id", std::to_string(id)}}), "value");
}

void Connection::set(ObjectId id, const std::string& value)
{
    call({{"command", "SetValue"}, {"id", std::to_string(id)}, {"value", value}});
}

void Connection::tap(ObjectId channel)
{
    set(channel + kPressStateOffset, "1");
    set(channel + kPressStateOffset, "0");
}

void Connection::onFrame(const std::string& text)
{
    const Json frame = kelo::json::parse(text);
    if (!frame.contains("response")) {
        if (m_onNotice)
            m_onNotice(frame);
        return;
    }

    std::unique_lock lock(m_mutex);
    const auto pending = m_pending.extract(textAt(frame, "response", "request", kQueryId));
    lock.unlock();
    if (pending && pending.mapped())
        pending.mapped()(pending.key(), frame);
}

void Connection::onLost()
{
    {
        const std::lock_guard lock(m_mutex);
        m_lost = true;
        m_pending.clear();
    }
    if (m_onLost)
        m_onLost();
}

const Json& successOf(const Json& frame)
{
    const Json& error = at(frame, "response", "error");
    if (textAt(error, "code") != "0")
        throw std::runtime_error(textAt(error, "text") + ": " + textAt(error, "hint"));
    return at(frame, "response");
}

} // namespace devlink
