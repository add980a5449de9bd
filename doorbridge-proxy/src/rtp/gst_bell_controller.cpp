#include "rtp/gst_bell_controller.h"

#include "rtp/gst_bell.h"

#include <cstring>
#include <utility>

namespace ruv {

namespace {

constexpr std::size_t kLongestLocation = sizeof(BellMessage::location) - 1;

Trace::Value typeOf(const BellMessage& message)
{
    return {"message.messageType", message.messageType};
}

} // namespace

class GstBellController::BellClient : public GstClient {
public:
    BellClient(MessageQueue& sendQueue, MessageQueue& receiveQueue) : GstClient(sendQueue, receiveQueue)
    {
        TRACE(Debug) << "create bellclient";
    }

    ~BellClient() override
    {
        TRACE(Debug) << "destroy bellclient";
        TRACE(Debug) << "destroyed bellclient";
    }

    void stop() override
    {
        TRACE(Debug) << "scheduling stop";
        m_running = false;
    }

    int init() override
    {
        m_bell = std::make_unique<GstBell>();
        if (m_bell->init() != 0)
            return 1;
        m_bell->setPlayingCallback([this] { report({BellMessageType::Playing}); });
        m_bell->setStoppedCallback([this] { report({BellMessageType::Stopped}); });
        return 0;
    }

    void handleMessage(const BellMessage& message) override
    {
        TRACE(Debug) << "received message" << typeOf(message);
        const std::string location(message.location, strnlen(message.location, kLongestLocation));
        switch (message.messageType) {
        case BellMessageType::Play:
        case BellMessageType::PlayWithSilence:
            if (location.empty())
                m_bell->resume();
            else
                m_bell->play(location, message.messageType == BellMessageType::PlayWithSilence);
            break;
        case BellMessageType::Pause:
            m_bell->pause();
            break;
        case BellMessageType::Stop:
            m_bell->stop();
            break;
        case BellMessageType::PlaySilence:
            m_bell->playSilence();
            break;
        default:
            TRACE(Warn) << "received unknown message" << typeOf(message);
            break;
        }
    }

private:
    void report(const BellMessage& message)
    {
        TRACE(Debug) << "send message " << typeOf(message);
        send(message);
    }

    std::unique_ptr<IGstBell> m_bell;
};

GstBellController::GstBellController() : GstController(BELL_QUEUE_NAMES)
{
    TRACE(Verbose) << "create bell controller.";
}

GstBellController::~GstBellController()
{
    TRACE(Debug) << "destroy bell controller.";
    m_stoppedCallback = nullptr;
    m_playingCallback = nullptr;
    terminate();
    TRACE(Debug) << "destroyed bell controller.";
}

int GstBellController::init()
{
    GstFactory::preload({"filesrc", "wavparse", "alsasink", "audiotestsrc"});
    startReceiving();
    return 0;
}

void GstBellController::stop()
{
    const std::lock_guard lock(m_mutex);
    endPlayback();
}

/// Needs `m_mutex`.
void GstBellController::endPlayback()
{
    if (hasChild())
        endChild();
    else
        TRACE(Debug) << "not stopping, child not running";
    reportEnd();
}

/// The child may have reported the end of the playback before it was killed. Needs `m_mutex`.
void GstBellController::reportEnd()
{
    if (!std::exchange(m_isEndReported, true))
        m_stoppedCallback();
}

void GstBellController::pause()
{
    const std::lock_guard lock(m_mutex);
    if (hasChild())
        send(BellMessageType::Pause);
    else
        TRACE(Debug) << "not pausing, child not running";
}

void GstBellController::resume()
{
    request(BellMessageType::Play);
}

void GstBellController::play(const std::string& location, bool withSilence)
{
    if (location.size() > kLongestLocation) {
        TRACE(Error) << "location too long" << Trace::Value("location", location);
        // The refused request ends at once, and whatever still sounds ends with it, since its owner takes the one
        // report for the end of all sound.
        const std::lock_guard lock(m_mutex);
        m_isEndReported = false;
        endPlayback();
        return;
    }
    request(withSilence ? BellMessageType::PlayWithSilence : BellMessageType::Play, location);
}

void GstBellController::playSilence()
{
    request(BellMessageType::PlaySilence);
}

/// Sends to the child, which is forked first if there is none.
void GstBellController::request(BellMessageType messageType, std::string_view location)
{
    const std::lock_guard lock(m_mutex);
    m_isEndReported = false;
    if (!hasChild()) {
        m_isSounding = false;
        if (startChild() != 0) {
            reportEnd();
            return;
        }
    }
    send(messageType, location);

    // A sounding bell may refuse a request without a word, and there may be nothing to resume.
    if (!m_isSounding && (messageType == BellMessageType::PlaySilence || !location.empty()))
        expectReport();
}

void GstBellController::send(BellMessageType messageType, std::string_view location)
{
    BellMessage message{messageType};
    location.copy(message.location, kLongestLocation);
    TRACE(Debug) << "send message " << Trace::Value("messageType", messageType) << typeOf(message);
    GstController::send(message);
}

std::unique_ptr<GstBellController::GstClient> GstBellController::createClient(MessageQueue& sendQueue,
                                                                              MessageQueue& receiveQueue)
{
    return std::make_unique<BellClient>(sendQueue, receiveQueue);
}

void GstBellController::handleMessage(const BellMessage& message)
{
    TRACE(Debug) << "received message" << typeOf(message);
    if (message.messageType == BellMessageType::Playing) {
        m_isSounding = true;
        m_playingCallback();
    } else if (message.messageType == BellMessageType::Stopped) {
        m_isSounding = false;
        reportEnd();
    } else {
        TRACE(Warn) << "received unknown message" << typeOf(message);
    }
}

} // namespace ruv
