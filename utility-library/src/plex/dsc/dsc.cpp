#include "plex/dsc/dsc.h"

#include "plex/error.h"
#include "secret.h"
#include "tracing.h"

#include <fmt/core.h>

namespace kelo::dsc::state {

namespace {

using namespace std::chrono_literals;

constexpr auto kRetryDelay = 250ms;

bool isTransient(int code)
{
    return code >= 1 && code <= 3;
}

} // namespace

void DSC::setup()
{
    addInitialState(Idle{});
    addInitialState(NotReady{});

    // clang-format off
    addTransition(NotReady{}, event::GoToIdle{},          Ready{});
    addTransition(Ready{},    event::GoToNotReady{},      NotReady{});
    addTransition(NotReady{}, event::SetValueTunneling{}, NotReady{}, action(&DSC::setZUBValueTunneling));
    addTransition(Ready{},    event::SetValueTunneling{}, Ready{},    action(&DSC::setZUBValueTunneling));
    addTransition(Ready{},    event::SetValue{},          Ready{},    action(&DSC::setZUBValue));

    addTransition(Idle{},     event::GetValue{},          Idle{},     action(&DSC::getValue));
    addTransition(Idle{},     event::GetAppValue{},       Idle{},     action(&DSC::getAppValue));
    addTransition(Idle{},     event::SetAppValue{},       Idle{},     action(&DSC::setAppValue));
    addTransition(Idle{},     event::SetParameter{},      Idle{},     action(&DSC::setParameter));
    addTransition(Idle{},     event::SetMetadata{},       Idle{},     action(&DSC::setMetadata));
    addTransition(Idle{},     event::GetMetadata{},       Idle{},     action(&DSC::getMetadata));
    addTransition(Idle{},     event::StartRequest{},      Idle{},     action(&DSC::request));
    // clang-format on

    deferEvent(NotReady{}, event::SetValue{}, false);
}

void DSC::onEntry(const plex::Event&)
{
    if (m_client)
        m_client->RegisterReadyCallback([this](bool ready) { onReady(ready); });
}

void DSC::onReady(bool ready)
{
    if (ready)
        localEvent(event::GoToIdle{});
    else
        localEvent(event::GoToNotReady{});
}

void DSC::setZUBValue(const event::SetValue& event)
{
    auto& writeCount = m_writeCounts[event.m_id];
    // A retry must not undo what has been written while it waited.
    if (event.m_retryOf && *event.m_retryOf != writeCount)
        return;
    ++writeCount;

    if (event.m_callback) {
        auto adapter = [callback = event.m_callback](unsigned long, const std::string&, const std::string&,
                                                     const Error& error) { callback(error); };
        m_client->SetValue(event.m_id, event.m_value, std::move(adapter), false);
        return;
    }
    auto retry = event;
    retry.m_retryOf = writeCount;
    m_client->SetValue(event.m_id, event.m_value, retryOrFail(std::move(retry)), event.m_internal);
}

void DSC::setZUBValueTunneling(const event::SetValueTunneling& event)
{
    setZUBValue(event::SetValue(event.m_id, event.m_value, true, event.m_callback));
}

void DSC::getValue(const event::GetValue& event)
{
    m_client->GetValue(event.m_id, event.m_callback, false);
}

void DSC::getAppValue(const event::GetAppValue& event)
{
    m_client->GetAppValue(event.m_appName, event.m_key, event.m_callback);
}

void DSC::setAppValue(const event::SetAppValue& event)
{
    m_client->SetAppValue(event.m_appName, event.m_key, event.m_value,
                          completion(event.m_callback, "setAppValue", event.m_key));
}

void DSC::setParameter(const event::SetParameter& event)
{
    m_client->SetParameter(event.m_id, event.m_set, event.m_key, event.m_value,
                           completion(event.m_callback, "setParameter", event.m_key));
}

void DSC::setMetadata(const event::SetMetadata& event)
{
    m_client->SetMetadata(event.m_id, event.m_key, event.m_value,
                          completion(event.m_callback, "setMetadata", event.m_key));
}

void DSC::getMetadata(const event::GetMetadata& event)
{
    m_client->GetMetadata(event.m_id, event.m_key, event.m_callback);
}

void DSC::request(const event::StartRequest& event)
{
    m_client->Request(event.m_request, event.m_callback ? event.m_callback : completion({}, "request", {}));
}

IDeviceStackClient::ValueCallback DSC::retryOrFail(event::SetValue retry)
{
    return [this, retry = std::move(retry)](unsigned long id, const std::string& urn, const std::string& value,
                                            const Error& error) {
        if (isTransient(error.GetCode())) {
            TRACE(Info) << "invalid state, resend value" << Trace::Value("id", retry.m_id)
                        << Trace::Value("value", retry.m_value);
            dispatchEventDelayed(retry, kRetryDelay);
        } else if (error.GetCode() != 0) {
            dispatchEvent(
                error::event::FATAL(fmt::format("setValue error {} error code: {}, id = {}, urn = {}, value = {}",
                                                error.ToString(), error.GetCode(), id, urn, value)));
        }
    };
}

IDeviceStackClient::ResultCallback DSC::completion(IDeviceStackClient::ErrorCallback callback, const char* operation,
                                                   const std::string& key)
{
    return [this, callback = std::move(callback), operation, key](const std::string& response, const Error& error) {
        if (callback)
            callback(error);
        else if (error.GetCode() != 0)
            dispatchEvent(
                error::event::FATAL(fmt::format("{} error, response = {} error-code = {}", operation,
                                                secret::mask(key, secret::maskDocument(response)), error.ToString())));
    };
}

} // namespace kelo::dsc::state
