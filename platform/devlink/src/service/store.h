#pragma once

#include "service/request.h"
#include "timehelper.h"

#include <filesystem>
#include <map>

namespace devlink {

/// What the service keeps over a restart, in one file that only its user can read. A change is in the file before the
/// call returns; one that cannot be written throws a `Refusal` and changes nothing.
///
/// A change does not wait for the disk, so a power cut may damage the file. Against that, the timer thread brings a
/// spare copy safely onto the disk whenever the changes pause.
class Store {
public:
    struct Entry {
        std::string set; ///< empty for metadata
        std::string key;
        std::string value;

        bool operator==(const Entry&) const = default;
    };

    /// An object's entries, each list in the order in which its keys first appeared.
    struct Settings {
        std::vector<Entry> metadata;
        std::vector<Entry> parameters;

        bool operator==(const Settings&) const = default;
    };

    /// Falls back on the spare copy if the file is damaged, and starts empty if that is no better. Throws
    /// std::runtime_error if a file exists but cannot be opened.
    explicit Store(std::filesystem::path file);

    std::string appValue(const std::string& appName, const std::string& key) const;
    /// An empty value is the same as none.
    void setAppValue(const std::string& appName, const std::string& key, const std::string& value);

    Settings settings(ObjectId id) const;
    void setSettings(ObjectId id, const Settings& settings);

    /// Waits until the file and its spare copy are on the disk.
    void flush();

private:
    struct Content {
        std::map<std::string, std::map<std::string, std::string>> appValues;
        std::map<ObjectId, Settings> objects;
    };

    static std::string textOf(const Content& content);

    bool load(const std::filesystem::path& file);
    void recover();
    void commit(Content content);
    void scheduleSpare(std::string text);

    std::filesystem::path m_file;
    std::filesystem::path m_spare;
    Content m_content;
    kelo::TimeHelper::Handle m_spareDelay;
};

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Store::Entry, set, key, value)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Store::Settings, metadata, parameters)

} // namespace devlink
