#pragma once

#include "statemachine/action/action_events.h"
#include "statemachine/call/call_events.h"
#include "statemachine/connection/connection_events.h"
#include "statemachine/gui_buttons/gui_button_events.h"
#include "statemachine/incomingcall/incomingcall_events.h"
#include "statemachine/machine_rig.h"
#include "statemachine/outgoingcall/outgoingcall_events.h"
#include "statemachine/pipeline/pipeline_events.h"
#include "zubchannels/datapoints.h"
#include "zubchannels/virtualgui_button.h"

namespace test {

/// Buttons as a client sees and presses them, through their real channels.
class ButtonRig : public MachineRig {
protected:
    static constexpr unsigned long kCamera = 500100;
    static constexpr unsigned long kCall = 500200;
    static constexpr unsigned long kKeyOne = 500400;
    static constexpr unsigned long kKeyTwo = 500500;
    static constexpr unsigned long kBell = 500600;
    static constexpr unsigned long kDoor = 500700;

    template <class... Machines>
    void startAndEnter(const Machines&... prototypes)
    {
        start(prototypes...);
        for (const auto channel : {kCamera, kCall, kKeyOne, kKeyTwo, kDoor})
            publish(std::make_unique<ruv::zubchannel::VirtualGuiButton>(&root(), channel));
        publish(std::make_unique<ruv::zubchannel::VirtualGuiButtonRingTone>(&root(), kBell));
        enter();
    }

    void press(unsigned long channel) { write(channel + 1, "1"); }
    void release(unsigned long channel) { write(channel + 1, "0"); }
    void cancel(unsigned long channel) { write(channel + 1, "2"); }

    /// "on" or "off", then the icon and the label, if there are any: "on 60 Entrance".
    std::string look(unsigned long channel) const
    {
        std::string text = value(channel + 2) == "1" ? "on" : "off";
        for (const std::string& piece : {value(channel + 3), value(channel + 4)})
            text += piece.empty() ? "" : " " + piece;
        return text;
    }

    /// Whether the button keeps its look for exactly `delay`, and then has this one.
    testing::AssertionResult turnsAfter(std::chrono::milliseconds delay, unsigned long channel, const std::string& next)
    {
        constexpr std::chrono::milliseconds kTick(1);
        const std::string before = look(channel);
        advance(delay - kTick);
        if (before == next || look(channel) != before)
            return testing::AssertionFailure() << "too early: " << look(channel);
        advance(kTick);
        return testing::AssertionResult(look(channel) == next) << "it shows " << look(channel);
    }
};

} // namespace test
