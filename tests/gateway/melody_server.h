#pragma once

#include "gateway/building.h"
#include "gateway/faults.h"

namespace test::gateway {

enum class Download {
    NotFound,
    CutOff,   ///< the connection closes half-way through the body
    WrongSum, ///< one byte differs from what the list's sum is of
    Stalls,   ///< half the body, then nothing on an open connection
};

struct MelodyFaults {
    /// So many of the next requests for the list are answered with "wait".
    int waits = 0;
    /// Connections stay open after an answer, unlike an ordinary HTTP/1.0 server's.
    bool keepsConnections = false;
    /// Requests for the list are taken and answered only once faults without this are set.
    bool holdsList = false;
    /// Served in place of the true list of sums.
    std::optional<std::string> list{};
    /// By melody number.
    std::map<int, Download> downloads{};
};

struct HttpRequest {
    std::string target;
    std::string head; ///< as it arrived
    int connection;   ///< counted from 1
};

/// Serves the building's melodies and the list of their MD5 sums on port 80.
class MelodyServer {
public:
    MelodyServer(EventLoop& loop, const Network& network, const Building& building, const Faults& faults);

    void setFaults(MelodyFaults faults);
    const std::vector<HttpRequest>& log() const { return m_log; }

private:
    struct Connection {
        kelo::UniqueFd socket;
        std::string received;
    };

    struct Reply {
        std::string bytes;
        bool closes;
    };

    void accept();
    void read(int number);
    void answer(int number, const std::string& target);
    void close(int number);
    Reply reply(const std::string& target);
    Reply melodyReply(int number) const;
    Reply wholeReply(std::string_view status, std::string_view body) const;
    std::string sumList() const;

    EventLoop& m_loop;
    const Building& m_building;
    const Faults& m_faults;
    MelodyFaults m_melodyFaults;
    kelo::UniqueFd m_listener;
    std::map<int, Connection> m_connections;
    int m_connectionCount = 0;
    std::vector<HttpRequest> m_log;
    std::vector<std::pair<int, std::string>> m_held; ///< connection and target
};

} // namespace test::gateway
