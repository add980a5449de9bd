#include "service/store.h"

#include "uniquefd.h"

#include <fmt/core.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>

namespace devlink {

namespace {

constexpr mode_t kOwnerOnly = 0600;

bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0)
            return false;
        text.remove_prefix(written);
    }
    return true;
}

} // namespace

Store::Store(std::filesystem::path file) : m_file(std::move(file))
{
    std::filesystem::create_directories(m_file.parent_path());
    if (!std::filesystem::exists(m_file))
        return;
    try {
        const Json document = Json::parse(std::ifstream(m_file));
        document.at("appValues").get_to(m_content.appValues);
        document.at("objects").get_to(m_content.objects);
    } catch (const Json::exception&) {
        // The parser's own words would quote the file, which holds a password.
        throw std::runtime_error(m_file.string() + " is unreadable or damaged; repair or remove it");
    }
}

std::string Store::appValue(const std::string& appName, const std::string& key) const
{
    const auto app = m_content.appValues.find(appName);
    return app != m_content.appValues.end() && app->second.contains(key) ? app->second.at(key) : std::string();
}

void Store::setAppValue(const std::string& appName, const std::string& key, const std::string& value)
{
    if (value == appValue(appName, key))
        return;
    Content changed = m_content;
    if (value.empty())
        changed.appValues[appName].erase(key);
    else
        changed.appValues[appName][key] = value;
    commit(std::move(changed));
}

Store::Settings Store::settings(ObjectId id) const
{
    return m_content.objects.contains(id) ? m_content.objects.at(id) : Settings{};
}

void Store::setSettings(ObjectId id, const Settings& settings)
{
    if (settings == this->settings(id))
        return;
    Content changed = m_content;
    changed.objects[id] = settings;
    commit(std::move(changed));
}

void Store::commit(Content content)
{
    // A menu is written entry by entry, and waiting for the disk each time would hold up every client.
    save(content, false);
    m_content = std::move(content);
}

void Store::save(const Content& content, bool toDisk) const
{
    const auto text = kelo::json::write({{"appValues", content.appValues}, {"objects", content.objects}}) + '\n';
    const auto draft = m_file.string() + ".new";
    unlink(draft.c_str());

    const kelo::UniqueFd fd(open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly));
    if (!fd || !writeAll(fd.get(), text) || (toDisk && fsync(fd.get()) != 0) ||
        rename(draft.c_str(), m_file.c_str()) != 0)
        throw Refusal(Code::StorageFailed, fmt::format("cannot write {}: {}", m_file.string(), std::strerror(errno)));
}

} // namespace devlink
