#include "service/store.h"

#include "uniquefd.h"
#include "writeall.h"

#include <fcntl.h>
#include <fmt/core.h>

#include <cstring>
#include <fstream>
#include <iostream>

namespace devlink {

namespace {

namespace fs = std::filesystem;

constexpr mode_t kOwnerOnly = 0600;
constexpr std::chrono::seconds kSpareDelay{1};

bool syncFolder(const fs::path& folder)
{
    const kelo::UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd && fsync(fd.get()) == 0;
}

/// In one step. With `toDisk`, a power cut leaves either the old text or the new one, and after the call the new one.
void replaceFile(const fs::path& file, const std::string& text, bool toDisk)
{
    const auto draft = file.string() + ".new";
    unlink(draft.c_str());

    const kelo::UniqueFd fd(open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly));
    if (!fd || !kelo::writeAll(fd.get(), text) || (toDisk && fsync(fd.get()) != 0) ||
        rename(draft.c_str(), file.c_str()) != 0 || (toDisk && !syncFolder(file.parent_path())))
        throw Refusal(Code::StorageFailed, fmt::format("cannot write {}: {}", file.string(), std::strerror(errno)));
}

} // namespace

Store::Store(fs::path file) : m_file(std::move(file)), m_spare(m_file.string() + ".spare")
{
    fs::create_directories(m_file.parent_path());
    if (!fs::exists(m_file))
        fs::remove(m_spare); // whoever removes the file wants its content gone
    else if (load(m_file))
        scheduleSpare(textOf(m_content));
    else
        recover();
}

/// False if the file is damaged.
bool Store::load(const fs::path& file)
{
    std::ifstream input(file);
    if (!input)
        throw std::runtime_error(fmt::format("cannot read {}: {}", file.string(), std::strerror(errno)));
    try {
        const Json document = Json::parse(input);
        Content content;
        document.at("appValues").get_to(content.appValues);
        document.at("objects").get_to(content.objects);
        m_content = std::move(content);
        return true;
    } catch (const Json::exception&) {
        // The parser's own words would quote the file, which holds a password.
        return false;
    }
}

/// Nobody can repair a file in a panel whose service does not start, so it starts with what is left.
void Store::recover()
{
    const auto kept = m_file.string() + ".damaged";
    std::error_code notKept;
    fs::copy_file(m_file, kept, fs::copy_options::overwrite_existing, notKept);

    const bool restored = fs::exists(m_spare) && load(m_spare);
    std::cerr << fmt::format("devlinkd: {} is damaged{}; starting {}\n", m_file.string(),
                             notKept ? "" : " (kept as " + kept + ")", restored ? "from the spare copy" : "empty");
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

void Store::flush()
{
    m_spareDelay.reset();
    kelo::TimeHelper::instance().awaitRunningCallback();
    const auto text = textOf(m_content);
    replaceFile(m_file, text, true);
    replaceFile(m_spare, text, true);
}

void Store::commit(Content content)
{
    // A menu is written entry by entry, and waiting for the disk each time would hold up every client.
    auto text = textOf(content);
    replaceFile(m_file, text, false);
    m_content = std::move(content);
    scheduleSpare(std::move(text));
}

void Store::scheduleSpare(std::string text)
{
    m_spareDelay = kelo::TimeHelper::instance().addDelay(kSpareDelay, [spare = m_spare, text = std::move(text)] {
        try {
            replaceFile(spare, text, true);
        } catch (const Refusal& failure) {
            std::cerr << fmt::format("devlinkd: {}\n", failure.what());
        }
    });
}

std::string Store::textOf(const Content& content)
{
    return kelo::json::write({{"appValues", content.appValues}, {"objects", content.objects}}) + '\n';
}

} // namespace devlink
