#include "alsacontrol.h"

#include "support/hardware.h"
#include "support/trace_capture.h"

#include <gmock/gmock.h>

namespace {

class SoundCard : public testing::Test {
protected:
    ~SoundCard() override { snd_config_update_free_global(); }

    /// Puts this configuration in place of the stand-in card's.
    void useConfiguration(std::string_view text)
    {
        m_root.write("/other.conf", text);
        setenv("ALSA_CONFIG_PATH", m_root.path("/other.conf").c_str(), 1);
    }

    test::TempRoot m_root;
    test::Hardware m_hardware{m_root};
    test::TraceCapture m_trace;
};

TEST_F(SoundCard, BothDevicesArePreparedWithoutComplaint)
{
    const AlsaControl control;
    EXPECT_EQ(m_trace.count("was set buffer_size"), 2);
    EXPECT_EQ(m_trace.count("ERROR"), 0);
}

TEST_F(SoundCard, LevelsReachTheirOwnElement)
{
    AlsaControl control;
    const struct {
        const char* name;
        bool capture;
        float level;
        long raw;
    } cases[] = {{"Ringtone", false, 0.375F, 37}, {"Call", false, 0.0F, 0}, {"Mic 1", true, 0.5F, 50}};

    for (const auto& [name, capture, level, raw] : cases) {
        const auto channel = control.getChannel(name, capture, 0);
        ASSERT_TRUE(channel->isValid()) << name;
        channel->setVolume(level);
        EXPECT_EQ(channel->getVolume(), raw) << name;
    }
    for (const auto& element : cases)
        EXPECT_EQ(m_hardware.mixerLevel(element.name), element.raw) << element.name;
}

TEST_F(SoundCard, DecibelsAreRoundedUpToTheElementsNextStep)
{
    AlsaControl control;
    for (const auto& [name, capture] : {std::pair("Call", false), std::pair("Mic 1", true)}) {
        const auto channel = control.getChannel(name, capture, 0);
        channel->setVolumeDb(-12.345F);
        EXPECT_EQ(m_hardware.mixerLevel(name), 76) << name;
        EXPECT_FLOAT_EQ(channel->getVolumeDb(), -12.0F) << name;
    }
}

TEST_F(SoundCard, UnknownElementGivesAChannelThatDoesNothing)
{
    AlsaControl control;
    for (const auto& [name, index] : {std::pair("Master", 0U), std::pair("Call", 1U)}) {
        const auto channel = control.getChannel(name, false, index);
        EXPECT_TRUE(channel->isInvalid()) << name;
        channel->setVolume(0.5F);
        channel->setVolumeDb(-3.0F);
        EXPECT_EQ(channel->getVolume(), 0.0F);
        EXPECT_EQ(channel->getVolumeDb(), 0.0F);
    }
    EXPECT_EQ(m_trace.count("could not open alsa channel"), 2);
    EXPECT_EQ(m_hardware.mixerLevel("Call"), platform::card::kMaxLevel);
}

TEST_F(SoundCard, MissingDeviceAndMixerAreOnlyTraced)
{
    useConfiguration("pcm.calldevice { type null }");
    AlsaControl control;
    EXPECT_EQ(m_trace.count("Open error alsa pcm device: "), 1);
    EXPECT_EQ(m_trace.count("Rate set to "), 1);
    EXPECT_EQ(m_trace.count(" attach"), 1) << "the capture mixer is not tried";
    EXPECT_FALSE(control.getChannel("Call", false, 0)->isValid());
    EXPECT_FALSE(control.getChannel("Mic 1", true, 0)->isValid());
}

} // namespace
