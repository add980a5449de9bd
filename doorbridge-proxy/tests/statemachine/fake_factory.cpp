#include "statemachine/fake_factory.h"

#include "ialsacontrol.h"
#include "idevicestackclient.h"
#include "plex/basestatemachine.h"
#include "rtp/igst_bell.h"

#include <stdexcept>

namespace test {

namespace {

class Bell : public ruv::IGstBell {
public:
    explicit Bell(FakeBell& fake) : m_fake(fake) {}
    ~Bell() override { m_fake.reportPlaying = m_fake.reportStopped = nullptr; }

    int init() override { return 0; }
    void setStoppedCallback(std::function<void()> callback) override { m_fake.reportStopped = std::move(callback); }
    void setPlayingCallback(std::function<void()> callback) override { m_fake.reportPlaying = std::move(callback); }

    void play(const std::string& location, bool withSilence) override
    {
        note("play " + location + (withSilence ? " with silence" : ""), m_fake.reportPlaying);
    }
    void playSilence() override { note("playSilence", m_fake.reportPlaying); }
    void pause() override { note("pause", {}); }
    void resume() override { note("resume", m_fake.reportPlaying); }
    void stop() override { note("stop", m_fake.reportStopped); }

private:
    void note(std::string call, const std::function<void()>& report)
    {
        m_fake.calls.push_back(std::move(call));
        if (m_fake.reports && report)
            report();
    }

    FakeBell& m_fake;
};

class Pipeline : public ruv::IGstPipeline {
public:
    explicit Pipeline(FakePipeline& fake) : m_fake(fake) {}
    ~Pipeline() override
    {
        m_fake.calls.emplace_back("destroy");
        m_fake.report = nullptr;
    }

    GstInitStates init() override
    {
        m_fake.calls.emplace_back("init");
        return m_fake.initResult;
    }
    void start(const ruv::MediaAgreement& agreed) override
    {
        m_fake.calls.emplace_back("start");
        m_fake.media = agreed;
    }
    void accept() override { m_fake.calls.emplace_back("accept"); }
    void addCapsProbe() override { m_fake.calls.emplace_back("addCapsProbe"); }
    void stop() override { m_fake.calls.emplace_back("stop"); }
    void setCallback(Callback callback) override { m_fake.report = std::move(callback); }
    bool isAudioPlaying() override { return m_fake.audioPlaying; }

private:
    FakePipeline& m_fake;
};

using Volumes = std::map<std::string, float>;

class MixerChannel : public IAlsaControl::IAlsaChannel {
public:
    MixerChannel(Volumes& volumes, std::string name) : m_volumes(volumes), m_name(std::move(name)) {}

    bool isValid() const override { return true; }
    bool isInvalid() const override { return false; }
    void setVolume(float level) override { m_volumes[m_name] = level; }
    void setVolumeDb(float) override {}
    float getVolume() override { return 0.0F; }
    float getVolumeDb() override { return 0.0F; }

private:
    Volumes& m_volumes;
    std::string m_name;
};

class Mixer : public IAlsaControl {
public:
    explicit Mixer(Volumes& volumes) : m_volumes(volumes) {}

    std::unique_ptr<IAlsaChannel> getChannel(const char* name, bool capture, unsigned) override
    {
        return std::make_unique<MixerChannel>(m_volumes, std::string(name) + (capture ? " capture" : ""));
    }

private:
    Volumes& m_volumes;
};

} // namespace

std::unique_ptr<ruv::IGstPipeline> FakeFactory::createPipeline(const ruv::RtpPorts& ports)
{
    pipeline.ports = ports;
    return std::make_unique<Pipeline>(pipeline);
}

std::unique_ptr<ruv::IGstBell> FakeFactory::createBell()
{
    if (makeBell)
        return makeBell();
    return std::make_unique<Bell>(bell);
}

std::unique_ptr<IAlsaControl> FakeFactory::createAlsaControl()
{
    return std::make_unique<Mixer>(volumes);
}

std::shared_ptr<ruv::ISession> FakeFactory::createSession(const std::string& user, const std::string& password,
                                                          const std::string& gatewayAddress)
{
    return makeSession(user, password, gatewayAddress);
}

std::shared_ptr<ruv::ISession> FakeFactory::createSession(bool)
{
    return makeSession("", "", "");
}

std::unique_ptr<kelo::plex::StateMachine> FakeFactory::createLogic(Doorbridge*, kelo::IDispatcher*)
{
    throw std::logic_error("the fake factory has no logic machine");
}

std::unique_ptr<kelo::IDeviceStackClient> FakeFactory::createDeviceStackClient(kelo::IDispatcher*)
{
    throw std::logic_error("the fake factory has no device-stack client");
}

} // namespace test
