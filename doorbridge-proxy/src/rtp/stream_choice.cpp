#include "rtp/stream_choice.h"

namespace ruv {

StreamChoice::Verdict StreamChoice::onPacket(const void* pad, Clock::time_point now)
{
    const std::lock_guard lock(m_mutex);
    if (pad == m_chosen) {
        m_lastPacket = now;
        return Verdict::Pass;
    }
    return claimLocked(pad, now, false) ? Verdict::TakeOver : Verdict::Drop;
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

bool StreamChoice::claimLocked(const void* pad, Clock::time_point now, bool awaited)
{
    if (m_chosen && now - m_lastPacket < kTakeOver && !awaited)
        return false;
    m_chosen = pad;
    m_lastPacket = now;
    return true;
}

} // namespace ruv
