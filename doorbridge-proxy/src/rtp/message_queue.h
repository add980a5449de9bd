#pragma once

#include "uniquefd.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace ruv {

/// A POSIX message queue for records of one size. It starts empty, whatever an earlier run has left under its name,
/// and the name goes with it. Any thread may send and receive; failures are traced.
class MessageQueue {
public:
    /// Throws std::system_error.
    MessageQueue(std::string name, std::size_t messageSize);
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;
    ~MessageQueue() { close(); }

    /// Readable while a message waits.
    int descriptor() const { return m_descriptor.get(); }

    /// Waits for room for as long as `patience`, or else without limit. Then the message is lost.
    void send(std::span<const std::byte> message, std::optional<std::chrono::milliseconds> patience);

    /// The number of bytes received; 0 if no message came within `patience`, and after a failure.
    std::size_t receive(std::span<std::byte> buffer, std::chrono::milliseconds patience);

    /// Drops the messages that wait.
    void clear();

    void close();

private:
    bool await(short events, std::optional<std::chrono::milliseconds> patience) const;

    std::string m_name;
    std::size_t m_messageSize;
    kelo::UniqueFd m_descriptor;
};

} // namespace ruv
