#pragma once

#include "rtp/child_process.h"
#include "rtp/gst_factory.h"
#include "rtp/message_queue.h"
#include "settings.h"
#include "timehelper.h"
#include "traceconfig.h"

#include <atomic>
#include <latch>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace ruv {

/// The parent sends on the first queue and receives on the second.
struct QueueNames {
    const char* send;
    const char* receive;
};

/// Runs a media object in a child process, so that nothing in GStreamer can crash or hold up the program. Commands and
/// reports travel one way each, as fixed-size `Message` records; nobody waits for an answer.
///
/// One thread owns the controller, and must live as long as it does. The parent itself must never run a pipeline:
/// GLib's thread pools would count on threads that the child does not have.
template <class Message>
class GstController {
public:
    /// The child's side. The parent's copy is never initialised.
    class GstClient {
    public:
        GstClient(MessageQueue& sendQueue, MessageQueue& receiveQueue)
            : m_sendQueue(sendQueue), m_receiveQueue(receiveQueue)
        {
        }
        virtual ~GstClient() = default;

        virtual void stop() = 0;
        /// Builds the media object; 0 on success.
        virtual int init() = 0;
        virtual void handleMessage(const Message& message) = 0;

        /// All that the child process does.
        void run()
        {
            Trace::init(APP_NAME);
            TRACE(Info) << "started child" << Trace::Value("getpid()", getpid());
            GstFactory::init(nullptr, nullptr);
            if (init() != 0) {
                TRACE(Info) << "failed to init child";
                return;
            }

            std::size_t status = 0;
            for (m_running = true; m_running;)
                status = receive(m_receiveQueue, kPatience, [this](const Message& message) { handleMessage(message); });
            GstFactory::deinit();
            TRACE(Warn) << "exiting child" << Trace::Value("status", status);
        }

    protected:
        /// Any thread.
        void send(const Message& message) { m_sendQueue.send(std::as_bytes(std::span(&message, 1)), std::nullopt); }

        bool m_running = false;

    private:
        MessageQueue& m_sendQueue;
        MessageQueue& m_receiveQueue;
    };

    /// Throws std::system_error.
    explicit GstController(const QueueNames& names)
        : m_sendQueue(names.send, sizeof(Message)), m_receiveQueue(names.receive, sizeof(Message))
    {
        m_waiter.add(m_receiveQueue.descriptor());
        TRACE(Debug) << "create gst controller";
    }

    virtual ~GstController()
    {
        TRACE(Debug) << "destroy gst controller.";
        terminate();
        TRACE(Debug) << "destroyed gst controller.";
    }

protected:
    virtual std::unique_ptr<GstClient> createClient(MessageQueue& sendQueue, MessageQueue& receiveQueue) = 0;

    /// On the receive thread, under `m_mutex`.
    virtual void handleMessage(const Message& message) = 0;

    /// The child has ended by itself, or has been killed because it hung; all its messages have been handled. Called
    /// like `handleMessage`.
    virtual void handleChildEnded() = 0;

    /// Waits for the thread to be under way. A fork follows at once, and must not copy the locks of a starting thread.
    void startReceiving()
    {
        m_running = true;
        m_receiveThread = std::thread(&GstController::receiveLoop, this);
        m_receiving.wait();
    }

    /// Needs `m_mutex`.
    bool hasChild() const { return m_child != nullptr; }

    /// 0 once the child is forked, 1 otherwise. Needs `m_mutex`.
    int startChild()
    {
        if (m_child) {
            TRACE(Warn) << "child already running";
            return 1;
        }
        m_client = createClient(m_receiveQueue, m_sendQueue);
        TRACE(Info) << "start child";
        try {
            const std::vector<int> queues{m_sendQueue.descriptor(), m_receiveQueue.descriptor()};
            m_child = std::make_unique<ChildProcess>([this] { m_client->run(); }, queues, m_waiter);
            return 0;
        } catch (const std::system_error& error) {
            TRACE(Error) << "failed to fork: " << error.code().message();
            m_client.reset();
            return 1;
        }
    }

    /// A child that now reports nothing for too long is taken to hang, and is killed. Needs `m_mutex` and a child.
    void expectReport()
    {
        if (m_reportWatch)
            return;
        auto isOverdue = std::make_shared<std::atomic<bool>>(false);
        m_reportWatch = {isOverdue, kelo::TimeHelper::instance().addDelay(kReportTime, [=] { *isOverdue = true; })};
    }

    /// Kills the child. What it has not read, and what it has written but the parent has not, is dropped.
    /// Needs `m_mutex`.
    void endChild()
    {
        m_client.reset();
        m_child.reset();
        m_reportWatch.reset();
        m_sendQueue.clear();
        m_receiveQueue.clear();
    }

    /// Gives up on a child that has left its queue full.
    void send(const Message& message) { m_sendQueue.send(std::as_bytes(std::span(&message, 1)), kPatience); }

    /// A derived class calls this in its destructor, while the receive thread can still call it.
    void terminate()
    {
        TRACE(Debug) << "terminate gst controller.";
        m_running = false;
        m_waiter.wake();
        if (m_receiveThread.joinable()) {
            TRACE(Debug) << "joining controller thread.";
            m_receiveThread.join();
        }
        m_sendQueue.close();
        m_receiveQueue.close();
        TRACE(Debug) << "destroy controller child.";
        m_client.reset();
        m_child.reset();
        TRACE(Debug) << "terminated gst controller.";
    }

    /// Orders the owner's requests with the receive thread, which ends a child that has died.
    std::mutex m_mutex;

private:
    static constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(1);
    static constexpr std::chrono::milliseconds kReportTime = std::chrono::seconds(15);

    /// The timer only sets the flag, so that it may outlive the controller.
    struct ReportWatch {
        std::shared_ptr<std::atomic<bool>> isOverdue;
        kelo::TimeHelper::Handle timer;
    };

    /// Hands one whole message on, if there is one. Returns the number of bytes received.
    template <class Handler>
    static std::size_t receive(MessageQueue& queue, std::chrono::milliseconds patience, Handler handler)
    {
        Message message{};
        const std::size_t status = queue.receive(std::as_writable_bytes(std::span(&message, 1)), patience);
        if (status == sizeof message)
            handler(message);
        else
            TRACE(Verbose) << "received empty message" << Trace::Value("status", status);
        return status;
    }

    void receiveLoop()
    {
        m_receiving.count_down();
        while (m_running) {
            m_waiter.wait(kPatience);
            const std::lock_guard lock(m_mutex);
            // Asked first, so that an empty queue afterwards means that the child's last words have been heard.
            const bool hasEnded = m_child && m_child->hasEnded();
            const auto status = receive(m_receiveQueue, {}, [this](const Message& message) { handleMessage(message); });
            if (status != 0) {
                m_reportWatch.reset();
            } else if (hasEnded || (m_reportWatch && *m_reportWatch->isOverdue)) {
                TRACE(Error) << (hasEnded ? "child ended by itself" : "child does not respond");
                endChild();
                handleChildEnded();
            }
        }
    }

    MessageQueue m_sendQueue;
    MessageQueue m_receiveQueue;
    Waiter m_waiter;
    std::unique_ptr<GstClient> m_client;
    std::unique_ptr<ChildProcess> m_child;
    std::optional<ReportWatch> m_reportWatch;
    std::thread m_receiveThread;
    std::latch m_receiving{1};
    std::atomic<bool> m_running = false;
};

} // namespace ruv
