#pragma once

#include "support/process.h"

#include <nlohmann/json_fwd.hpp>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace devlink {
class Connection;
}

namespace test {

/// The real `devlinkd`, listening once constructed. For ISOLATED tests that have a `TempRoot`.
class Service {
public:
    Service() { start(); }

    /// Starts it again after `kill`, with what it has stored.
    void start();
    /// Ends it without a word to its clients.
    void kill();

    Process& process() { return *m_process; }

private:
    std::optional<Process> m_process;
};

/// A client of the service, such as the panel's user interface. Every request waits for its answer and throws unless
/// that is a success. It does not survive the service: make a new one after a restart.
class Client {
public:
    /// One "Value" event.
    struct Write {
        unsigned long id;
        std::string value;
        std::chrono::steady_clock::time_point time;
    };
    using Texts = std::map<std::string, std::string>;

    Client();
    ~Client();

    /// Sends `{"command": ...}` and returns the "response".
    nlohmann::json request(const std::string& json);

    std::string get(unsigned long id);
    void set(unsigned long id, const std::string& value);
    /// Presses and releases a button channel.
    void tap(unsigned long channel);

    std::string appValue(const std::string& appName, const std::string& key);
    void setAppValue(const std::string& appName, const std::string& key, const std::string& value);
    Texts parameters(unsigned long channel, const std::string& set);
    /// Every set of the channel's parameters, by name.
    std::map<std::string, Texts> parameterSets(unsigned long channel);
    Texts metadata(unsigned long channel);
    void setMetadata(unsigned long channel, const Texts& entries);
    /// Whether a running program has published the channel or data point, and so hears what is written to it.
    bool isEnabled(unsigned long id);

    /// Also announces the change.
    void setIpAddress(const std::string& address);
    /// "Network", "Project", "Logging", "configurationChangeBegin" or "configurationChangeEnd".
    void announce(const std::string& what);

    /// Every write that anyone has made since this client connected, in order.
    std::vector<Write> log() const;
    std::vector<std::string> writesTo(unsigned long id) const;

    /// Waits for a write of `value` to `id` and returns it. Each data point has its own place in the log, which moves
    /// behind the write that is found: so successive calls follow a sequence, and never miss a short-lived value.
    [[nodiscard]] std::optional<Write> awaitWrite(unsigned long id, const std::string& value,
                                                  std::chrono::milliseconds patience = kPatience);
    /// Makes `awaitWrite` disregard everything that has been written so far.
    void skipLog();
    /// Waits until `value` is what the data point holds, whenever it was written.
    [[nodiscard]] bool awaitValue(unsigned long id, const std::string& value,
                                  std::chrono::milliseconds patience = kPatience);

private:
    nlohmann::json configuration(unsigned long id);
    void record(const nlohmann::json& frame);

    mutable std::mutex m_mutex;
    std::condition_variable m_logGrew;
    std::vector<Write> m_log;
    std::map<unsigned long, std::size_t> m_places;
    std::unique_ptr<devlink::Connection> m_connection; ///< last, so that its thread ends first
};

} // namespace test
