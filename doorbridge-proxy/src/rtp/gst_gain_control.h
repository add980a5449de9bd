#pragma once

#include "plex/basestatemachine.h"
#include "rtp/gain_control_events.h"
#include "rtp/gain_control_parameters.h"
#include "rtp/guarded_callback.h"

#include <thread>

namespace ruv::audio {

/// Damps the microphone in steps while the far end is loud, and restores it once that has been quiet for a while.
/// The machine runs on a thread of its own; any thread may use the public operations.
class GstGainControl : public kelo::plex::StateMachineImpl<GstGainControl> {
public:
    GstGainControl();
    GstGainControl(const GstGainControl&) = default;
    /// Drops the steps that are still to come, and closes the debug files of all gain controls.
    ~GstGainControl() override;

    /// Takes a linear level. Never waits for the machine.
    void checkLevel(double value);

    /// The callback gets each new volume factor, on the machine's thread.
    void setVolumeCallback(std::function<void(double)> callback) { m_volumeCallback = std::move(callback); }

    /// For every gain control of this process and of the children that it forks afterwards. Signs are dropped from the
    /// threshold and the tables.
    static void setParameters(const GainControlParameters& parameters);
    static GainControlParameters getParameters();

private:
    using Clock = std::chrono::steady_clock;
    using Event = kelo::plex::Event;

    void setup() override;

    void dampVolume();
    void reinforceVolume();
    void resumeAttack();
    void startHangover(const Event& event, const State& from, const State& to);
    bool isHangoverOver(const Event& event, const State& from, const State& to);
    void checkThreshold(const event::Level& level);
    void checkBelowThreshold(const event::Level& level);

    void step(const char* text, const std::vector<double>& table, std::int32_t timeBase, const Event& next,
              const Event& finished);
    std::chrono::milliseconds measureExecutionTime(std::chrono::milliseconds timeBase);

    double m_volume = 1.0;
    std::size_t m_index = 0; ///< in the table of the running ramp
    kelo::plex::PerInstance<std::unique_ptr<kelo::IDispatcher>> m_dispatcher;
    kelo::plex::PerInstance<GuardedCallback<double>> m_volumeCallback;
    kelo::plex::PerInstance<std::thread> m_thread;
    Clock::time_point m_lastStepTime = Clock::now();
};

} // namespace ruv::audio
