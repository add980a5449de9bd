#include "rtp/gst_gain_control.h"

#include "dispatcher.h"
#include "panelpath.h"
#include "threadname.h"
#include "tracing.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace ruv::audio {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace state {

struct Idle : kelo::plex::StateImpl<Idle> {};
struct AttackRampe : kelo::plex::StateImpl<AttackRampe> {};
struct Hold : kelo::plex::StateImpl<Hold> {};
struct DecayRampe : kelo::plex::StateImpl<DecayRampe> {};
struct CheckLevel : kelo::plex::StateImpl<CheckLevel> {};
struct AboveThreshold : kelo::plex::StateImpl<AboveThreshold> {};

struct Hangover : kelo::plex::StateImpl<Hangover> {
    mutable std::chrono::steady_clock::time_point m_hangoverEnd;
};

} // namespace state

namespace {

/// Keeps no descriptor between lines: the files are opened in the main process, but written by a media child, which
/// inherits no descriptors and is killed without a chance to flush.
struct DebugFile {
    std::ofstream append() const { return std::ofstream(kelo::panelPath(path), std::ios::app); }
    void open() { isOpen = isOpen || append().is_open(); }

    const char* path;
    bool isOpen = false;
};

std::mutex sMutex; ///< guards the three that follow
GainControlParameters sParam;
DebugFile sLevelFile{"/tmp/ruv_gc_level.txt"};
DebugFile sVolumeFile{"/tmp/ruv_gc_volume.txt"};

void writeDebugValue(const DebugFile& file, double value)
{
    const std::lock_guard lock(sMutex);
    if (sParam.logging && file.isOpen) {
        const std::chrono::nanoseconds now = std::chrono::system_clock::now().time_since_epoch();
        file.append() << fmt::format("{},{:f}\n", now.count(), value);
    }
}

void dropSigns(std::vector<double>& table, const char* title, const char* valueName)
{
    TRACE(Debug) << title;
    for (double& entry : table) {
        entry = std::fabs(entry);
        TRACE(Debug) << Trace::Value(valueName, entry);
    }
}

/// A negative time counts as a very long one.
milliseconds asDelay(std::int32_t time)
{
    return milliseconds(static_cast<std::uint32_t>(time));
}

} // namespace

GstGainControl::GstGainControl()
{
    m_dispatcher = std::make_unique<kelo::Dispatcher>();
    setDispatcher(m_dispatcher.get());
    start();
    m_thread = std::thread([this] {
        kelo::setThreadName("GainControl");
        m_dispatcher->run();
    });
}

GstGainControl::~GstGainControl()
{
    {
        const std::lock_guard lock(sMutex);
        sLevelFile.isOpen = sVolumeFile.isOpen = false;
    }
    if (m_thread.joinable()) {
        m_dispatcher->shutdown();
        m_thread.join();
    }
}

void GstGainControl::setup()
{
    using namespace state;
    using Self = GstGainControl;
    TRACE(Debug) << "Setup gain control loop statemachine.";

    addInitialState(Idle{});
    addInitialState(CheckLevel{});

    // clang-format off
    addTransition(Idle{},           event::Attack{},              AttackRampe{},    action(&Self::dampVolume));
    addTransition(AttackRampe{},    event::AttackStep{},          AttackRampe{},    action(&Self::dampVolume));
    addTransition(AttackRampe{},    event::AttackRampeFinished{}, Hold{});
    addTransition(Hold{},           event::Decay{},               Hangover{},       action(&Self::startHangover));
    addTransition(DecayRampe{},     event::DecayStep{},           DecayRampe{},     action(&Self::reinforceVolume));
    addTransition(DecayRampe{},     event::DecayRampeFinished{},  Idle{});
    addTransition(DecayRampe{},     event::Attack{},              AttackRampe{},    action(&Self::resumeAttack));
    addTransition(Hangover{},       event::HangoverFinished{},    DecayRampe{},     action(&Self::reinforceVolume), guard(&Self::isHangoverOver));
    addTransition(Hangover{},       event::Attack{},              Hold{});

    addTransition(CheckLevel{},     event::Level{},               CheckLevel{},     action(&Self::checkThreshold));
    addTransition(CheckLevel{},     event::Attack{},              AboveThreshold{});
    addTransition(CheckLevel{},     event::AttackRampeFinished{}, AboveThreshold{});
    addTransition(AboveThreshold{}, event::Level{},               AboveThreshold{}, action(&Self::checkBelowThreshold));
    addTransition(AboveThreshold{}, event::Decay{},               CheckLevel{});
    // clang-format on
}

void GstGainControl::checkLevel(double value)
{
    TRACE(Verbose) << "Got level to check" << Trace::Value("value", value);
    writeDebugValue(sLevelFile, value);
    dispatchEvent(event::Level{value});
}

void GstGainControl::setParameters(const GainControlParameters& parameters)
{
    const std::lock_guard lock(sMutex);
    sParam = parameters;
    sParam.threshold = std::fabs(sParam.threshold);
    dropSigns(sParam.attackLut, "sParam.attackLut: ", "fabs(aVal)");
    dropSigns(sParam.decayLut, "sParam.decayLut: ", "fabs(dVal)");
    if (sParam.logging) {
        sLevelFile.open();
        sVolumeFile.open();
    }
}

GainControlParameters GstGainControl::getParameters()
{
    const std::lock_guard lock(sMutex);
    return sParam;
}

void GstGainControl::checkThreshold(const event::Level& level)
{
    if (level.value >= getParameters().threshold) {
        TRACE(Debug) << "Threshold level reached.";
        m_lastStepTime = Clock::now();
        dispatchEvent(event::Attack{});
    }
}

void GstGainControl::checkBelowThreshold(const event::Level& level)
{
    if (level.value < getParameters().threshold) {
        TRACE(Debug) << "Below threshold.";
        dispatchEvent(event::Decay{});
    }
}

void GstGainControl::dampVolume()
{
    const GainControlParameters parameters = getParameters();
    step("Damping volume", parameters.attackLut, parameters.attackTimeBase, event::AttackStep{},
         event::AttackRampeFinished{});
}

void GstGainControl::reinforceVolume()
{
    if (m_index == 0) {
        TRACE(Verbose) << "Set decay initial time.";
        m_lastStepTime = Clock::now();
    }
    const GainControlParameters parameters = getParameters();
    step("Reinforce volume", parameters.decayLut, parameters.decayTimeBase, event::DecayStep{},
         event::DecayRampeFinished{});
}

void GstGainControl::resumeAttack()
{
    if (m_index != 0) {
        const std::vector<double> table = getParameters().attackLut;
        m_index = std::ranges::find_if(table, [this](double entry) { return entry < m_volume; }) - table.begin();
    }
    dampVolume();
}

void GstGainControl::step(const char* text, const std::vector<double>& table, std::int32_t timeBase, const Event& next,
                          const Event& finished)
{
    if (m_index < table.size()) {
        m_volume = table[m_index++];
        TRACE(Verbose) << text << Trace::Value("m_volume", m_volume);
        m_volumeCallback(m_volume);

        // A step that ran late shortens the wait for the next one.
        const milliseconds period = asDelay(timeBase);
        const milliseconds lateness = std::max(measureExecutionTime(period), 0ms);
        if (lateness < period)
            dispatchEventDelayed(next, period - lateness);
        else
            dispatchEvent(next);
    } else {
        dispatchEvent(finished);
        m_index = 0;
    }
    writeDebugValue(sVolumeFile, m_volume);
}

/// By how much more than `timeBase` this step follows the one before.
milliseconds GstGainControl::measureExecutionTime(milliseconds timeBase)
{
    const Clock::time_point now = Clock::now();
    const milliseconds delta = std::chrono::duration_cast<milliseconds>(now - m_lastStepTime) - timeBase;
    m_lastStepTime = now;
    TRACE(Verbose) << "Execution time" << Trace::Value("delta", delta.count());
    return delta;
}

void GstGainControl::startHangover(const Event&, const State&, const State& to)
{
    const milliseconds hangover = asDelay(getParameters().hangoverTime);
    TRACE(Debug) << "Do hangover timeout.";
    kelo::plex::stateCast<state::Hangover>(to).m_hangoverEnd = Clock::now() + hangover;
    dispatchEventDelayed(event::HangoverFinished{}, hangover);
}

/// False for the time-out of an earlier hangover, which an attack has cut short.
bool GstGainControl::isHangoverOver(const Event&, const State& from, const State&)
{
    return kelo::plex::stateCast<state::Hangover>(from).m_hangoverEnd <= Clock::now();
}

} // namespace ruv::audio
