#pragma once

#include "melodyhttphandler.h"
#include "plex/basestatemachine.h"

namespace ruv::melody_downloader::state {

struct Idle : kelo::plex::StateImpl<Idle> {};

/// Synchronises the melody files whenever the gateway has reported its ring tones, and then says which file plays which
/// melody. Entered with `connection::event::Success`. Dispatcher thread only.
class MelodyDownloader : public kelo::plex::StateMachineImpl<MelodyDownloader> {
public:
    void onEntry(const kelo::plex::Event& event) override;

protected:
    void setup() override;

private:
    void download();
    /// Runs on "loadhttp".
    void report(MelodyHttpHandler::InitStates result);

    std::string m_gatewayIp;
    kelo::plex::PerInstance<std::unique_ptr<MelodyHttpHandler>> m_melodyHttpHandler;
};

} // namespace ruv::melody_downloader::state
