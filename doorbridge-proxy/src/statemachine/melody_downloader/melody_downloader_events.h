#pragma once

#include "plex/event.h"

#include <map>

namespace ruv::melody_downloader::event {

/// The local melody files are in place.
struct MelodyDownloadFinished : kelo::plex::EventImpl<MelodyDownloadFinished> {
    explicit MelodyDownloadFinished(std::map<int, std::string> melodies = {}) : melodies(std::move(melodies)) {}

    std::map<int, std::string> melodies; ///< melody number to the absolute path of a WAV file
};

struct MelodyDownloadFailed : kelo::plex::EventImpl<MelodyDownloadFailed> {}; ///< there is no melody file to offer

} // namespace ruv::melody_downloader::event
