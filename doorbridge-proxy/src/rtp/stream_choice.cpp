#include "rtp/stream_choice.h"

namespace ruv {

StreamChoice::Verdict StreamChoice::onPacket(const void* pad, Clock::time_point now, bool own)
{
    const std::lock_guard lock(m_mutex);
    if (pad == m_chosen) {
        m_lastPacket = now;
        m_chosenIsStranger = !own;
        return Verdict::Pass;
    }
    if (!claimLocked(pad, now, own && m_chosenIsStranger))
        return Verdict::Drop;
    m_chosenIsStranger = !own;
    return Verdict::TakeOver;
}

bool StreamChoice::claim(const void* pad, Clock::time_point now, bool awaited)
{
    const std::lock_guard lock(m_mutex);
    return claimLocked(pad, now, awaited);
}

void StreamChoice::forget(const void* pad)
{
    const std::lock_guard lock(m_mutex);
    if (pad == m_chosen)
        m_chosen = nullptr;
}

bool StreamChoice::claimLocked(const void* pad, Clock::time_point now, bool atOnce)
{
    if (m_chosen && now - m_lastPacket < kTakeOver && !atOnce)
        return false;
    m_chosen = pad;
    m_lastPacket = now;
    m_chosenIsStranger = false; // until its packets tell
    return true;
}

} // namespace ruv
