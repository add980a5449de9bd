#include "statemachine/call/call_machine.h"

#include "statemachine/pipeline/pipeline.h"

#include <utility>

namespace ruv::call::state {

void CallMachine::doEntry(const kelo::plex::Event& event)
{
    // The entering event binds the call before `onEntry` would run.
    m_thisCall.open(*this);
    m_terminated = false;
    StateMachine::doEntry(event);
}

void CallMachine::onExit(const kelo::plex::Event&)
{
    m_thisCall.close();
    discardDeferredEvents();
    // Left in mid-call, as when the gateway is lost: the session would keep the call open and stop refreshing.
    terminateCall();
    m_call.reset();
}

void CallMachine::addPipeline()
{
    addInitialState(pipeline::state::PipelineStm{});
}

void CallMachine::initPipeline(CallType callType)
{
    const auto requestKeyframe = [this] {
        if (m_call)
            m_call->requestKeyframe();
    };
    m_thisCall.dispatchEvent(
        pipeline::event::InitPipeline(m_call->getCameraIndex(), requestKeyframe, callType, m_call->hasCamera()));
}

void CallMachine::startPipeline()
{
    m_thisCall.localEvent(pipeline::event::StartPipeline(m_call->getRemoteMedia()));
}

void CallMachine::followRemoteMedia()
{
    m_call->setRemoteMediaCallback([sender = m_thisCall.sender()](const MediaAgreement& media) {
        sender.localEvent(pipeline::event::StartPipeline(media));
    });
}

void CallMachine::terminateCall()
{
    if (m_call && m_call->isActive() && !std::exchange(m_terminated, true))
        m_call->terminate();
}

void CallMachine::closeCall()
{
    terminateCall();
    m_thisCall.dispatchEvent(pipeline::event::HangUp{});
}

} // namespace ruv::call::state
