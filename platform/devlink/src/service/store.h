#pragma once

#include "service/request.h"

#include <filesystem>
#include <map>

namespace devlink {

/// What the service keeps over a restart, in one file that only its user can read. A change is in the file before the
/// call returns; one that cannot be written throws a `Refusal` and changes nothing.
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

    /// Throws std::runtime_error if the file exists but cannot be read: starting empty would overwrite it.
    explicit Store(std::filesystem::path file);

    std::string appValue(const std::string& appName, const std::string& key) const;
    /// An empty value is the same as none.
    void setAppValue(const std::string& appName, const std::string& key, const std::string& value);

    Settings settings(ObjectId id) const;
    void setSettings(ObjectId id, const Settings& settings);

    /// Writes the file again and waits until it is on the disk.
    void flush() const { save(m_content, true); }

private:
    struct Content {
        std::map<std::string, std::map<std::string, std::string>> appValues;
        std::map<ObjectId, Settings> objects;
    };

    void commit(Content content);
    void save(const Content& content, bool toDisk) const;

    std::filesystem::path m_file;
    Content m_content;
};

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Store::Entry, set, key, value)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Store::Settings, metadata, parameters)

} // namespace devlink
