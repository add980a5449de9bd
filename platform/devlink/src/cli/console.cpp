#include "cli/console.h"

#include "wire/connection.h"

#include <fmt/format.h>

#include <algorithm>
#include <iostream>
#include <sstream>

namespace devlink {

namespace {

constexpr ObjectId kMenuChannel = 500900;
constexpr ObjectId kMenuExecution = 500901;
constexpr ObjectId kEnabledOffset = 2;

/// A data point on show. With `words`, values that it lacks (the icons of pressed buttons) are passed over; without,
/// any text but the empty one is shown.
struct Indicator {
    ObjectId id;
    const char* name;
    std::map<std::string, std::string> words = {};
};

const std::map<std::string, std::string> kFavoriteIcons = {
    {"50", "default action"}, {"55", "automatic is off"}, {"57", "automatic is on"},   {"60", "door call"},
    {"62", "internal call"},  {"65", "action"},           {"67", "forwarding is off"}, {"69", "forwarding is on"}};

// clang-format off
const Indicator kIndicators[] = {
    {500003, "connection",    {{"1", "not connected"}, {"2", "connecting"}, {"3", "connected"}, {"4", "disconnecting"},
                               {"5", "lost"}}},
    {500004, "login",         {{"2", "incomplete"}, {"3", "rejected"}, {"4", "no answer"}, {"5", "forbidden"},
                               {"6", "failed"}}},
    {500801, "display",       {{"0", "idle"}, {"1", "busy"}, {"2", "call ended"}, {"3", "the door is calling"},
                               {"4", "talking to the door"}, {"5", "calling the door"}, {"9", "a neighbour is calling"},
                               {"10", "talking to a neighbour"}, {"11", "calling a neighbour"}, {"12", "stopped"},
                               {"13", "configuring"}, {"14", "calling the camera"}, {"15", "camera"}}},
    {500802, "name"},
    {500803, "video",         {{"0", "off"}, {"1", "on"}}},
    {500804, "camera number"},
    {500805, "floor call"},
    {500103, "camera button", {{"1", "disabled"}, {"3", "show picture"}, {"5", "hide picture"}}},
    {500203, "call button",   {{"10", "disabled"}, {"11", "accept"}, {"13", "hang up"}, {"15", "call back"}}},
    {500403, "key 1",         kFavoriteIcons},
    {500404, "key 1 label"},
    {500503, "key 2",         kFavoriteIcons},
    {500504, "key 2 label"},
    {500605, "ring tone",     {{"0", "on"}, {"1", "muted"}}},
    {500703, "door button",   {{"40", "open"}, {"41", "opening..."}, {"43", "open (automatic is on)"},
                               {"44", "opening..."}, {"45", "disabled"}}},
};

const struct Button {
    std::string_view command;
    ObjectId channel;
    const char* help;
} kButtons[] = {
    {"ring",   500500, "favourite key 2; in demonstration mode, somebody rings at the door"},
    {"call",   500200, "accept, hang up or call back"},
    {"camera", 500100, "show or hide the picture"},
    {"door",   500700, "open the door"},
    {"mute",   500600, "switch the ring tone off or on"},
    {"key",    500400, "favourite key 1"},
};
// clang-format on

void print(const std::string& text)
{
    std::cout << text + '\n' << std::flush;
}

/// Prints each indicator when its words change. Any thread.
class Screen {
public:
    void show(ObjectId id, const std::string& value, bool onlyIfUnknown = false)
    {
        const auto* indicator = std::ranges::find(kIndicators, id, &Indicator::id);
        if (indicator == std::end(kIndicators) || (!indicator->words.empty() && !indicator->words.contains(value)))
            return;
        const std::string& words = indicator->words.empty() ? value : indicator->words.at(value);

        const std::lock_guard lock(m_mutex);
        const auto [shown, isFirst] = m_shown.try_emplace(id);
        if ((isFirst || !onlyIfUnknown) && std::exchange(shown->second, words) != words && !words.empty())
            print(fmt::format("  {}: {}", indicator->name, words));
    }

private:
    std::mutex m_mutex;
    std::map<ObjectId, std::string> m_shown;
};

void printHelp()
{
    for (const Button& button : kButtons)
        print(fmt::format("{:<8}{}", button.command, button.help));
    print("menu    list the menu; choose from it as in: menu Cameras:2, menu Audio:RingtoneVolume:50\n"
          "        (the panel ignores a wrong choice, and says why in doorbridge's log)\n"
          "help    this list\n"
          "quit    end");
}

void printMenu(Connection& connection)
{
    const Json menu = connection.call({{"command", "GetConfiguration"}, {"object", {{"id", kMenuChannel}}}});
    for (const Json& entry : at(menu, "object", "parameters"))
        print(fmt::format("{}:{}  {}", textAt(entry, "set"), textAt(entry, "key"), textAt(entry, "value")));
}

// The panel alone decides what a press does, so a disabled button is pressed too.
void press(Connection& connection, const Button& button)
{
    if (connection.get(button.channel + kEnabledOffset) != "1")
        print(fmt::format("The button for \"{}\" is disabled just now.", button.command));
    connection.tap(button.channel);
}

/// False for "quit".
bool execute(Connection& connection, const std::string& line)
{
    std::string command;
    std::string argument;
    std::istringstream words(line);
    std::getline(words >> command >> std::ws, argument);

    if (const auto* button = std::ranges::find(kButtons, command, &Button::command); button != std::end(kButtons))
        press(connection, *button);
    else if (command == "menu" && argument.empty())
        printMenu(connection);
    else if (command == "menu" && argument.find(':') == std::string::npos)
        print("A choice has a colon, as in: menu Cameras:2");
    else if (command == "menu")
        connection.set(kMenuExecution, argument);
    else if (command == "help")
        printHelp();
    else if (!command.empty() && command != "quit")
        print(fmt::format("Unknown command \"{}\"; try help.", command));
    return command != "quit";
}

} // namespace

void runConsole()
{
    Screen screen;
    const auto onNotice = [&screen](const Json& frame) {
        const Json& change = at(frame, "event", "value");
        if (const auto id = toId(at(change, "id")))
            screen.show(*id, textAt(change, "new"));
    };
    // The main thread is waiting for a line that may never come.
    const auto onLost = [] {
        std::cerr << "devlink: the service has closed the connection\n";
        std::_Exit(EXIT_FAILURE);
    };
    Connection connection(onNotice, onLost);

    print("Commands: ring, call, camera, door, mute, key, menu, help, quit");
    for (const Indicator& indicator : kIndicators)
        screen.show(indicator.id, connection.get(indicator.id), true);

    for (std::string line; std::getline(std::cin, line) && execute(connection, line);) {
    }
}

} // namespace devlink
