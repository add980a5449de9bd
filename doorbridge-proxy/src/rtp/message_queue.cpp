#include "rtp/message_queue.h"

#include "tracing.h"

#include <fcntl.h>
#include <mqueue.h>
#include <poll.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace ruv {

using namespace std::chrono_literals;

namespace {

constexpr long kCapacity = 10;
constexpr mode_t kOwnerOnly = 0600;

} // namespace

// The queue does not block and is polled instead: its own time limits follow the wall clock, which may be set back.
MessageQueue::MessageQueue(std::string name, std::size_t messageSize)
    : m_name(std::move(name)), m_messageSize(messageSize)
{
    mq_attr attributes{};
    attributes.mq_maxmsg = kCapacity;
    attributes.mq_msgsize = static_cast<long>(messageSize);

    mq_unlink(m_name.c_str());
    m_descriptor.reset(mq_open(m_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK, kOwnerOnly, &attributes));
    if (!m_descriptor)
        throw std::system_error(errno, std::system_category(), "failed to create queue");
}

void MessageQueue::send(std::span<const std::byte> message, std::optional<std::chrono::milliseconds> patience)
{
    while (mq_send(descriptor(), reinterpret_cast<const char*>(message.data()), message.size(), 0) < 0) {
        if (errno != EAGAIN || !await(POLLOUT, patience)) {
            TRACE(Error) << "failed to send message" << Trace::Value("errno", errno);
            return;
        }
    }
}

std::size_t MessageQueue::receive(std::span<std::byte> buffer, std::chrono::milliseconds patience)
{
    if (patience > 0ms)
        await(POLLIN, patience);
    const ssize_t size = mq_receive(descriptor(), reinterpret_cast<char*>(buffer.data()), buffer.size(), nullptr);
    if (size < 0 && errno != EAGAIN)
        TRACE(Error) << "failed to receive message" << Trace::Value("errno", errno);
    return size < 0 ? 0 : size;
}

void MessageQueue::clear()
{
    std::vector<char> buffer(m_messageSize);
    while (mq_receive(descriptor(), buffer.data(), buffer.size(), nullptr) >= 0) {
    }
}

void MessageQueue::close()
{
    if (m_descriptor) {
        m_descriptor.reset();
        mq_unlink(m_name.c_str());
    }
}

bool MessageQueue::await(short events, std::optional<std::chrono::milliseconds> patience) const
{
    pollfd queue{descriptor(), events, 0};
    return TEMP_FAILURE_RETRY(poll(&queue, 1, patience ? static_cast<int>(patience->count()) : -1)) > 0;
}

} // namespace ruv
