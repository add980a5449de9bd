#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace ruv::demo {

/// A folder of media files of one kind. A file counts if its name, from the first "." on, is the extension.
struct MediaDirectory {
    const char* folder;
    const char* extension;
    const char* emptyWarning;

    std::string pathOf(const std::string& name) const;

    /// The names without their extension, numbered from 1 in alphabetical order regardless of case; nothing if the
    /// folder cannot be opened. `onFile` hears of each file that counts, in the folder's own order.
    std::optional<std::map<int, std::string>> read(const std::function<void(const std::string&)>& onFile = {}) const;
};

inline constexpr std::array<MediaDirectory, 3> MEDIA_DIRECTORIES = {{
    {"/opt/userdata/demo-mode/camera_videos/", ".mov", "camera call direction not found "},
    {"/opt/userdata/demo-mode/door_videos/", ".mov", "doorcall  direction not found "},
    {"/opt/userdata/demo-mode/ringtones/", ".wav", "ringtone direction not found "},
}};

inline constexpr const MediaDirectory& kCameraVideos = MEDIA_DIRECTORIES[0];
inline constexpr const MediaDirectory& kDoorVideos = MEDIA_DIRECTORIES[1];
inline constexpr const MediaDirectory& kRingtones = MEDIA_DIRECTORIES[2];

} // namespace ruv::demo
