#pragma once

#include "plex/basestatemachine.h"
#include "statemachine/door_opener_automatic_state.h"
#include "statemachine/fake_factory.h"
#include "support/fake_device_stack.h"
#include "support/manual_dispatcher.h"
#include "zubchannelhandler.h"

#include <gmock/gmock.h>

namespace test {

/// The fixture of machine tests. It runs the machines under test as the regions of a stand-in for the ready machine,
/// beside the real device-stack machine, on a clock that only the test moves. Every operation returns when all that
/// is due has run.
///
///     start(GuiButtonCall{}, GuiButtonDoorOpener(&automatic));
///     enter();
///     post(incomingcall::event::CallReady{});
///     advance(500ms);
///     EXPECT_EQ(value(500203), "11");
class MachineRig : public testing::Test {
protected:
    MachineRig();
    ~MachineRig() override;

    /// Builds the tree from these prototypes, in region order. They are not entered yet. Starting again drops the old
    /// tree, its channels and its queued events, as a restart of the program does; the device stack keeps its values.
    template <class... Machines>
    void start(const Machines&... prototypes)
    {
        startTree({&prototypes...});
    }

    /// Enters the machines with `connection::event::Success`.
    void enter(std::shared_ptr<ruv::ISession> session = {});
    /// Leaves them with `connection::event::ConnectionLost`.
    void leave();

    /// Broadcasts events that are all queued before the first is processed.
    template <class... Events>
    void post(const Events&... events)
    {
        (root().dispatchEvent(events), ...);
        dispatcher.run();
    }

    void advance(std::chrono::milliseconds duration) { dispatcher.advance(duration); }

    /// Publishes a channel, whose target is `&root()`, so that `write` and `tap` reach it.
    void publish(std::unique_ptr<kelo::IZUBChannel> channel);
    /// Writes a data point as a client of the device stack does.
    void write(unsigned long datapoint, const std::string& text);
    /// Presses and releases a published button.
    void tap(unsigned long channel);
    /// What a data point holds; empty if it was never written.
    std::string value(unsigned long datapoint) const;

    /// The events of this class that the root has processed, oldest first. Local events are not among them.
    template <class E>
    std::vector<E> events() const
    {
        std::vector<E> found;
        for (const auto& event : m_broadcasts) {
            if (const auto* wanted = dynamic_cast<const E*>(event.get()))
                found.push_back(*wanted);
        }
        return found;
    }

    template <class E>
    int count() const
    {
        return static_cast<int>(events<E>().size());
    }

    /// Drops the recorded events, with what they own, and the device stack's list of writes.
    void forget();

    /// Valid after `start`.
    kelo::plex::StateMachine& root() { return *m_root; }

    // The factory comes first, since queued events may own its products.
    FakeFactory factory;
    ManualDispatcher dispatcher;
    FakeDeviceStack deviceStack{dispatcher};
    /// `on` follows the toggle events before any machine sees them, as in gateway mode.
    ruv::DoorOpenerAutomaticState automatic;
    /// Unless this is set, a `kelo::error::event::FATAL` fails the test.
    bool expectsFatal = false;

private:
    class Root;

    void startTree(std::vector<const kelo::plex::State*> prototypes);
    void dropTree();

    std::vector<std::unique_ptr<kelo::plex::Event>> m_broadcasts;
    std::unique_ptr<kelo::plex::StateMachine> m_root;
    std::vector<std::unique_ptr<kelo::IZUBChannel>> m_channels;
    kelo::ZUBChannelHandler m_channelHandler;
};

} // namespace test
