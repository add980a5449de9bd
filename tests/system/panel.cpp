#include "system/panel.h"

#include "settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>

namespace test {

namespace {

/// A button shows one of these from its press until its action is over.
const std::set<std::string> kPressedIcons = {"4",  "6",  "12", "14", "16", "31", "33", "41", "44",
                                             "51", "56", "58", "61", "63", "66", "68", "70"};

void require(bool holds, const std::string& complaint)
{
    if (!holds)
        throw std::runtime_error(complaint);
}

} // namespace

void Panel::stopIfRunning()
{
    if (m_doorbridge && m_doorbridge->isRunning())
        stop();
}

void Panel::start(std::vector<std::string> environment)
{
    m_environment = std::move(environment);
    m_doorbridge.emplace(std::vector{buildPath("bin/doorbridge").string()}, m_environment);
    require(eventually([this] { return client.isEnabled(ruv::CONNECTION_STATUS_DATAPOINT); }),
            "doorbridge has not published its connection channel");
}

void Panel::stop()
{
    m_doorbridge->signal(SIGINT);
    EXPECT_EQ(m_doorbridge->awaitExit(), 0) << "the status of doorbridge after SIGINT";
}

void Panel::restart()
{
    stop();
    require(eventually([this] { return !client.isEnabled(ruv::CONNECTION_STATUS_DATAPOINT); }),
            "the service has not noticed the end of doorbridge");
    client.skipLog();
    start(m_environment);
}

void Panel::connect()
{
    client.set(ruv::CONNECTION_REQUEST_DATAPOINT, "1");
    await(kConnectionState, ConnectionState::Registered);
}

void Panel::await(unsigned long id, const std::string& value, std::chrono::milliseconds patience)
{
    if (!client.awaitWrite(id, value, patience))
        throw std::runtime_error("no further write of \"" + value + "\" to " + std::to_string(id) +
                                 ", which has seen " + testing::PrintToString(client.writesTo(id)));
}

void Panel::tap(unsigned long button)
{
    const auto canBePressed = [&] {
        return client.isEnabled(button + ruv::kButtonPressOffset) &&
               client.get(button + ruv::kButtonEnabledOffset) == "1" &&
               !kPressedIcons.contains(client.get(iconOf(button)));
    };
    require(eventually(canBePressed), "button " + std::to_string(button) + " cannot be pressed");

    const auto iconsBefore = std::ssize(client.writesTo(iconOf(button)));
    const auto hasReacted = [&] {
        const auto icons = client.writesTo(iconOf(button));
        return std::any_of(icons.begin() + iconsBefore, icons.end(),
                           [](const std::string& icon) { return kPressedIcons.contains(icon); });
    };
    client.set(button + ruv::kButtonPressOffset, "1");
    require(eventually(hasReacted), "button " + std::to_string(button) + " has not taken the press");
    client.set(button + ruv::kButtonPressOffset, "0");
}

void Panel::store(const std::string& key, const std::string& value)
{
    client.setAppValue(ruv::APP_NAME, key, value);
}

std::vector<std::filesystem::path> runningPrograms()
{
    std::vector<std::filesystem::path> found;
    for (const auto& process : std::filesystem::directory_iterator("/proc")) {
        std::error_code notAProcess;
        if (std::filesystem::read_symlink(process.path() / "exe", notAProcess).parent_path() == buildPath("bin"))
            found.push_back(process.path());
    }
    return found;
}

} // namespace test
