#include "support/fake_device_stack.h"

#include <utility>

namespace test {

namespace {

const std::string kSuccess = R"({"response":{"error":{"code":"0"}}})";
const std::string kNoUrn;

/// Looks up without inserting, so that a read leaves no trace in what a test compares.
template <class Map, class... Keys>
std::string lookUp(const Map& map, const typename Map::key_type& key, const Keys&... deeper)
{
    const auto found = map.find(key);
    if (found == map.end())
        return {};
    if constexpr (sizeof...(Keys) == 0)
        return found->second;
    else
        return lookUp(found->second, deeper...);
}

template <class Callback, class... Arguments>
bool notify(const std::map<unsigned long, Callback>& callbacks, unsigned long id, const Arguments&... arguments)
{
    if (callbacks.contains(id))
        Callback(callbacks.at(id))(id, arguments...);
    return true;
}

} // namespace

std::ostream& operator<<(std::ostream& stream, const FakeDeviceStack::Write& write)
{
    return stream << write.id << " = \"" << write.value << (write.internal ? "\"" : "\" (not internal)");
}

template <class Callback, class... Results>
bool FakeDeviceStack::answer(Callback callback, Results... results)
{
    const Error error(errorCode, {}, {}, errorCode == 0 ? "" : "refused");
    m_dispatcher.post([=] { callback(results..., error); });
    return errorCode == 0;
}

void FakeDeviceStack::store(unsigned long id, const std::string& value)
{
    m_dispatcher.post(
        [this, id, value, old = std::exchange(values[id], value)] { notify(m_valueChanged, id, kNoUrn, value, old); });
}

std::vector<std::string> FakeDeviceStack::writesTo(unsigned long id) const
{
    std::vector<std::string> written;
    for (const auto& write : writes) {
        if (write.id == id)
            written.push_back(write.value);
    }
    return written;
}

bool FakeDeviceStack::isEnabled(unsigned long id) const
{
    return properties.contains(id) && properties.at(id).at(Kelo::IDeviceStackClient::PropertyType::Enabled).flag;
}

void FakeDeviceStack::write(unsigned long id, const std::string& value)
{
    m_dispatcher.post([this, id, value] { OnWriteValue(id, value); });
    store(id, value);
}

void FakeDeviceStack::tap(unsigned long channel)
{
    write(channel + 1, "1");
    write(channel + 1, "0");
}

void FakeDeviceStack::reportConfiguration(unsigned long id, const std::string& configuration)
{
    m_dispatcher.post([this, id, configuration] { notify(m_configurationChanged, id, kNoUrn, configuration); });
}

void FakeDeviceStack::reportState(StateChangedEvent event)
{
    m_dispatcher.post([this, event] {
        if (m_stateChanged)
            m_stateChanged(event);
    });
}

void FakeDeviceStack::setReady(bool ready)
{
    m_ready = ready;
    if (m_readyCallback)
        m_dispatcher.post([this, ready] { m_readyCallback(ready); });
}

void FakeDeviceStack::GetAppValue(const std::string& appName, const std::string& key, ResultCallback callback)
{
    answer(callback, errorCode == 0 ? lookUp(appValues, appName, key) : "");
}

void FakeDeviceStack::SetAppValue(const std::string& appName, const std::string& key, const std::string& value,
                                  ResultCallback callback)
{
    if (answer(callback, kSuccess))
        appValues[appName][key] = value;
}

void FakeDeviceStack::DeleteAppValue(const std::string& appName, const std::string& key, ResultCallback callback)
{
    if (answer(callback, kSuccess))
        appValues[appName].erase(key);
}

void FakeDeviceStack::RegisterApplication(const std::string& appId, const std::string& appType,
                                          const std::string& appInstance, ErrorCallback callback)
{
    registrations.push_back(appId + '/' + appType + '/' + appInstance);
    answer(callback);
    setReady(m_ready);
}

void FakeDeviceStack::GetParameter(unsigned long id, const std::string& set, const std::string& key,
                                   ResultCallback callback)
{
    answer(callback, errorCode == 0 ? lookUp(parameters, id, set, key) : "");
}

void FakeDeviceStack::SetParameter(unsigned long id, const std::string& set, const std::string& key,
                                   const std::string& value, ResultCallback callback)
{
    if (!answer(callback, kSuccess))
        return;
    if (key.empty())
        parameters[id].erase(set);
    else
        parameters[id][set][key] = value;
}

void FakeDeviceStack::GetMetadata(unsigned long id, const std::string& key, ResultCallback callback)
{
    answer(callback, errorCode == 0 ? lookUp(metadata, id, key) : "");
}

void FakeDeviceStack::SetMetadata(unsigned long id, const std::string& key, const std::string& value,
                                  ResultCallback callback)
{
    if (answer(callback, kSuccess))
        metadata[id][key] = value;
}

void FakeDeviceStack::SetConfiguration(unsigned long id, const Properties& changed, ErrorCallback callback, bool)
{
    if (answer(callback))
        properties[id] = changed;
}

void FakeDeviceStack::SetConfiguration(const std::string& configuration, ErrorCallback callback)
{
    requests.push_back(configuration);
    answer(callback);
}

void FakeDeviceStack::Request(const std::string& request, ResultCallback callback)
{
    requests.push_back(request);
    const auto standard = R"({"response":{"error":{"code":")" + std::to_string(errorCode) +
                          R"("},"deviceConfig":{"ipc":{"IpAddress":")" + ipAddress + R"("}}}})";
    answer(callback, answerRequest ? answerRequest(request) : standard);
}

void FakeDeviceStack::GetValue(unsigned long id, ValueCallback callback, bool)
{
    answer(callback, id, kNoUrn, lookUp(values, id));
}

void FakeDeviceStack::SetValue(unsigned long id, const std::string& value, ValueCallback callback, bool internal)
{
    writes.push_back({id, value, internal});
    if (answer(callback, id, kNoUrn, value))
        store(id, value);
}

void FakeDeviceStack::GetNameFromID(unsigned long, ResultCallback callback, bool)
{
    answer(callback, std::string());
}

void FakeDeviceStack::GetIDFromName(const std::string&, ValueCallback callback)
{
    m_dispatcher.post([callback] { callback(0, {}, {}, Error(1, "failed")); });
}

bool FakeDeviceStack::RegisterValueChanged(unsigned long id, ValueChangedCallback callback)
{
    return m_valueChanged.emplace(id, std::move(callback)).second;
}

bool FakeDeviceStack::RegisterConfigurationChanged(unsigned long id, ConfigurationCallback callback)
{
    return m_configurationChanged.emplace(id, std::move(callback)).second;
}

bool FakeDeviceStack::RegisterReadValue(unsigned long id, ReadValueCallback callback)
{
    return m_readValue.emplace(id, std::move(callback)).second;
}

bool FakeDeviceStack::RegisterWriteValue(unsigned long id, WriteValueCallback callback)
{
    return m_writeValue.emplace(id, std::move(callback)).second;
}

bool FakeDeviceStack::RegisterStateChanged(StateChangedCallback callback)
{
    m_stateChanged = std::move(callback);
    return true;
}

void FakeDeviceStack::RegisterReadyCallback(ReadyCallback callback)
{
    m_readyCallback = std::move(callback);
    setReady(m_ready);
}

bool FakeDeviceStack::OnReadValue(unsigned long id)
{
    return notify(m_readValue, id);
}

bool FakeDeviceStack::OnWriteValue(unsigned long id, const std::string& value)
{
    return notify(m_writeValue, id, value);
}

} // namespace test
