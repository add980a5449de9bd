#include "support/service.h"

#include "support/temp_root.h"
#include "wire/connection.h"

#include <csignal>

namespace test {

using devlink::at;
using devlink::Json;
using devlink::textAt;

namespace {

Client::Texts entriesOf(const Json& list, const std::string& set)
{
    Client::Texts entries;
    for (const Json& entry : list) {
        if (textAt(entry, "set") == set)
            entries[textAt(entry, "key")] = textAt(entry, "value");
    }
    return entries;
}

} // namespace

void Service::start()
{
    m_process.emplace(std::vector{buildPath("bin/devlinkd").string()});
    if (!m_process->awaitOutput("listening"))
        throw std::runtime_error("devlinkd did not start: " + m_process->output());
}

void Service::kill()
{
    m_process->signal(SIGKILL);
    m_process->awaitExit();
}

Client::Client() : m_connection(std::make_unique<devlink::Connection>([this](const Json& frame) { record(frame); })) {}

Client::~Client() = default;

Json Client::request(const std::string& json)
{
    return m_connection->call(Json::parse(json));
}

std::string Client::get(unsigned long id)
{
    return m_connection->get(id);
}

void Client::set(unsigned long id, const std::string& value)
{
    m_connection->set(id, value);
}

void Client::tap(unsigned long channel)
{
    m_connection->tap(channel);
}

std::string Client::appValue(const std::string& appName, const std::string& key)
{
    return textAt(m_connection->call({{"command", "GetAppValue"}, {"appName", appName}, {"key", key}}), "value");
}

void Client::setAppValue(const std::string& appName, const std::string& key, const std::string& value)
{
    m_connection->call({{"command", "SetAppValue"}, {"appName", appName}, {"key", key}, {"value", value}});
}

Client::Texts Client::parameters(unsigned long channel, const std::string& set)
{
    return entriesOf(at(configuration(channel), "parameters"), set);
}

std::map<std::string, Client::Texts> Client::parameterSets(unsigned long channel)
{
    std::map<std::string, Texts> sets;
    const Json object = configuration(channel);
    for (const Json& entry : at(object, "parameters"))
        sets[textAt(entry, "set")][textAt(entry, "key")] = textAt(entry, "value");
    return sets;
}

Client::Texts Client::metadata(unsigned long channel)
{
    return entriesOf(at(configuration(channel), "metadata"), {});
}

void Client::setMetadata(unsigned long channel, const Texts& entries)
{
    Json object = {{"id", channel}};
    for (const auto& [key, value] : entries)
        object["metadata"].push_back({{"key", key}, {"value", value}});
    m_connection->call({{"command", "SetConfiguration"}, {"object", object}});
}

bool Client::isEnabled(unsigned long id)
{
    return textAt(configuration(id), "enabled") == "true";
}

void Client::setIpAddress(const std::string& address)
{
    m_connection->call({{"command", "SetDeviceConfig"}, {"ipc", {{"IpAddress", address}}}});
}

void Client::announce(const std::string& what)
{
    m_connection->call({{"command", "Announce"}, {"what", what}});
}

std::vector<Client::Write> Client::log() const
{
    const std::lock_guard lock(m_mutex);
    return m_log;
}

std::vector<std::string> Client::writesTo(unsigned long id) const
{
    std::vector<std::string> values;
    for (const Write& write : log()) {
        if (write.id == id)
            values.push_back(write.value);
    }
    return values;
}

std::optional<Client::Write> Client::awaitWrite(unsigned long id, const std::string& value,
                                                std::chrono::milliseconds patience)
{
    std::unique_lock lock(m_mutex);
    std::size_t place = m_places[id];
    const auto found = [&] {
        while (place < m_log.size() && (m_log[place].id != id || m_log[place].value != value))
            ++place;
        return place < m_log.size();
    };
    if (!m_logGrew.wait_for(lock, patience, found))
        return std::nullopt;
    m_places[id] = place + 1;
    return m_log[place];
}

void Client::skipLog()
{
    // The answer comes behind every event that is still on its way.
    m_connection->call({{"command", "GetDeviceConfig"}});
    const std::lock_guard lock(m_mutex);
    for (const Write& write : m_log)
        m_places[write.id] = m_log.size();
}

bool Client::awaitValue(unsigned long id, const std::string& value, std::chrono::milliseconds patience)
{
    return eventually([&] { return get(id) == value; }, patience);
}

Json Client::configuration(unsigned long id)
{
    return at(m_connection->call({{"command", "GetConfiguration"}, {"object", {{"id", id}}}}), "object");
}

void Client::record(const Json& frame)
{
    const Json& change = at(frame, "event", "value");
    if (const auto id = devlink::toId(at(change, "id"))) {
        const std::lock_guard lock(m_mutex);
        m_log.push_back({*id, textAt(change, "new"), std::chrono::steady_clock::now()});
        m_logGrew.notify_all();
    }
}

} // namespace test
