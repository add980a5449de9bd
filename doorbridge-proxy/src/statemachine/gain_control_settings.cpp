#include "statemachine/gain_control_settings.h"

#include "jsonutility.h"
#include "rtp/gst_audio_bins.h"
#include "rtp/gst_gain_control.h"
#include "settings.h"
#include "tracing.h"

#include <optional>

namespace ruv {

namespace json = kelo::json;

namespace {

double toReal(const std::string& text)
{
    return std::stod(text);
}

std::int32_t toTime(const std::string& text)
{
    return static_cast<std::int32_t>(std::stoul(text));
}

bool toSwitch(const std::string& text)
{
    return std::stoi(text) > 0;
}

template <class T>
std::optional<T> convert(T (*conversion)(const std::string&), const json::Value& value)
{
    try {
        return conversion(json::text(value));
    } catch (const std::logic_error& error) {
        TRACE(Warn) << error.what();
        return std::nullopt;
    }
}

std::vector<double> readLut(const json::Value& table)
{
    std::vector<double> volumes;
    if (!table.is_array())
        return volumes;
    for (const json::Value& element : table) {
        if (const auto volume = convert(toReal, element))
            volumes.push_back(*volume);
    }
    return volumes;
}

} // namespace

void applyGainControlSettings(const std::string& text)
{
    json::Value document = json::parse(text);
    if (!document.is_object())
        document = {};

    const auto read = [&document](const std::string& name, auto conversion, auto& target, const char* label) {
        const json::Value& value = json::member(document, name);
        if (json::text(value).empty())
            return;
        if (const auto converted = convert(conversion, value)) {
            target = *converted;
            TRACE(Info) << name << Trace::Value(label, *converted);
        }
    };

    const auto& [threshold, levelDetectTime, attackTimeBase, decayTimeBase, hangoverTime, logging, attackLut,
                 decayLut] = keys::GAIN_CONTROL_FIELDS;
    auto params = audio::GstGainControl::getParameters();
    read(threshold, toReal, params.threshold, "params.threshold");
    read(levelDetectTime, toTime, GstRxAudioBin::sLevelDetectTime, "GstRxAudioBin::sLevelDetectTime");
    read(attackTimeBase, toTime, params.attackTimeBase, "params.attackTimeBase");
    read(decayTimeBase, toTime, params.decayTimeBase, "params.decayTimeBase");
    read(hangoverTime, toTime, params.hangoverTime, "params.hangoverTime");
    params.attackLut = readLut(json::member(document, attackLut));
    params.decayLut = readLut(json::member(document, decayLut));
    params.logging = false;
    read(logging, toSwitch, params.logging, "params.logging");
    audio::GstGainControl::setParameters(params);
}

} // namespace ruv
