#include "statemachine/melody_downloader/melody_downloader.h"

#include "isession.h"
#include "statemachine/connection/connection_events.h"
#include "statemachine/melody_downloader/melody_downloader_events.h"
#include "tracing.h"

namespace ruv::melody_downloader::state {

void MelodyDownloader::setup()
{
    addInitialState(Idle{});

    // clang-format off
    addTransition(Idle{}, event::MelodyDownloadFinished{},       Idle{});
    addTransition(Idle{}, connection::event::RingtonesChanged{}, Idle{}, action(&MelodyDownloader::download));
    // clang-format on

    m_melodyHttpHandler = std::make_unique<MelodyHttpHandler>();
}

void MelodyDownloader::onEntry(const kelo::plex::Event& event)
{
    const auto& session = kelo::plex::eventCast<connection::event::Success>(event).m_session;
    m_gatewayIp = session ? session->getGatewayIp() : std::string();
}

void MelodyDownloader::download()
{
    TRACE(Debug) << "Download melodies.";
    m_melodyHttpHandler->setGatewayIp(m_gatewayIp, [this](MelodyHttpHandler::InitStates result) { report(result); });
}

void MelodyDownloader::report(MelodyHttpHandler::InitStates result)
{
    std::map<int, std::string> melodies;
    for (int melodyId = 1; melodyId <= MelodyHttpHandler::kMelodyCount; ++melodyId) {
        std::string path = result == MelodyHttpHandler::INIT_DONE ? MelodyHttpHandler::getFilePath(melodyId)
                                                                  : MelodyHttpHandler::getExistingFilePath(melodyId);
        if (!path.empty())
            melodies[melodyId] = std::move(path);
    }
    if (melodies.empty())
        return dispatchEvent(event::MelodyDownloadFailed{});

    // The wrong melody is better than a bell that stays silent.
    const std::string substitute = melodies.begin()->second;
    for (int melodyId = 1; melodyId <= MelodyHttpHandler::kMelodyCount; ++melodyId)
        melodies.try_emplace(melodyId, substitute);
    dispatchEvent(event::MelodyDownloadFinished{std::move(melodies)});
}

} // namespace ruv::melody_downloader::state
