#include "zubchannels/menu.h"

#include "zubchannels/datapoints.h"
#include "zubchannels/menu_execution.h"

namespace ruv::zubchannel {

Menu::Menu(kelo::plex::StateMachine* target) : IZUBChannel(MENU_CHANNEL)
{
    const auto onWrite = [target](std::uint64_t, const std::string& text) {
        if (const auto command = parseMenuExecution(text))
            target->dispatchEvent(*command);
    };
    addDatapoint({.id = MENU_EXECUTION_DATAPOINT, .writeValue = onWrite});
}

} // namespace ruv::zubchannel
