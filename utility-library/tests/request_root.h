#pragma once

#include "plex/dsc/dsc.h"
#include "plex/error.h"

namespace test {

/// A root machine that holds the device-stack machine and collects the fatal errors.
class RequestRoot : public kelo::plex::StateMachineImpl<RequestRoot> {
public:
    RequestRoot(kelo::IDispatcher& dispatcher, kelo::IDeviceStackClient& client) : m_client(&client)
    {
        setDispatcher(&dispatcher);
    }

    std::vector<std::string> fatalErrors;

private:
    struct Listening : kelo::plex::StateImpl<Listening> {};

    void setup() override
    {
        using kelo::error::event::FATAL;
        addInitialState(kelo::dsc::state::DSC(m_client));
        addInitialState(Listening{});
        addTransition(Listening{}, FATAL{}, Listening{},
                      action([this](const FATAL& event) { fatalErrors.push_back(event.m_description); }));
    }

    kelo::IDeviceStackClient* m_client;
};

} // namespace test
