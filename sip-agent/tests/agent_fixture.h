#pragma once

#include "sipagent/agent.h"
#include "sipagent/headers.h"
#include "support/eventually.h"

#include <gmock/gmock.h>

namespace sip {

inline constexpr const char* kPanel = "<sip:panel@127.0.0.1>";

/// An agent that runs on the test's thread, while the test waits for its events.
class AgentFixture : public testing::Test {
protected:
    AgentFixture() { osip_trace_initialize(TRACE_LEVEL2, nullptr); }

    /// The next event, which must be of that type.
    Event next(EventType type)
    {
        auto event = agent->waitForEvent(test::kPatience);
        if (!event || event->type != type)
            throw std::runtime_error("expected event " + std::to_string(type) + ", got " +
                                     (event ? std::to_string(event->type) : "none"));
        return std::move(*event);
    }

    /// The next two events, which must end the call in that way and release it.
    Event ending(EventType type, int cid)
    {
        Event event = next(type);
        EXPECT_EQ(event.cid, cid);
        EXPECT_EQ(next(kCallReleased).cid, cid);
        return event;
    }

    int dial(const std::string& to) { return agent->sendInvite(agent->buildRequest("INVITE", kPanel, to)); }

    void answer(const Event& invite, int status)
    {
        EXPECT_EQ(agent->sendCallAnswer(invite.tid, agent->buildCallAnswer(invite.tid, status)), 0);
    }

    std::optional<Agent> agent{Agent::Settings{}};
};

} // namespace sip
