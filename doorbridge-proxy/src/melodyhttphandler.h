#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ruv {

inline const std::string MELODY_DIRECTORY = "/opt/userdata/ruv/wav/";

/// Keeps the local melody files in step with the gateway's, by their MD5 sums. A file is only ever replaced by a whole
/// one with the right sum. For one thread, which it never holds up; the work is done on its own, "loadlocal" and
/// "loadhttp".
class MelodyHttpHandler {
public:
    enum InitStates : int { INIT_DONE = 0, INIT_FAILED = 1 };

    /// Melodies are numbered from 1.
    static constexpr int kMelodyCount = 10;

    /// Starts reading the remembered sums.
    MelodyHttpHandler();
    /// Makes a running pass fail at its next wait, and waits for its end. A load that waits is dropped.
    virtual ~MelodyHttpHandler();

    /// Starts a pass at once, or, while one runs, after it: passes never overlap, and of the loads asked for meanwhile
    /// only the latest is kept. `finished` is called once for each pass, on "loadhttp", and never for a load that a
    /// later one has replaced. False, and no pass, if it is empty.
    bool setGatewayIp(std::string gatewayIp, std::function<void(InitStates)> finished);

    /// Empty for a number that no melody has.
    static std::string getFilePath(int melodyId);
    /// Empty too if the file cannot be read.
    static std::string getExistingFilePath(int melodyId);
    static std::string getMD5Path();

private:
    struct Load {
        std::string gatewayIp;
        std::function<void(InitStates)> finished;
    };

    /// Runs on "loadhttp" until no load waits.
    void runPasses(Load load);
    std::optional<Load> takeWaitingLoad();
    InitStates synchronise(const std::string& gatewayIp);

    void loadLocalMd5List();
    void writeLocalMd5List();
    bool loadGatewayMd5List(const std::string& gatewayIp);
    void parseGatewayMd5List(const std::string& text);

    bool isMelodyUpToDate(int melodyId) const;
    bool matchesGateway(int melodyId, const std::string& md5) const;
    bool downloadMelody(const std::string& gatewayIp, int melodyId);
    void pause(std::chrono::seconds duration) const;

    std::map<int, std::string> m_fileMd5Map; ///< belongs to "loadlocal" until a pass has joined that
    std::map<int, std::string> m_gatewayMd5Map;
    std::function<void(InitStates)> m_finishedCallback;
    std::stop_source m_destruction;
    std::mutex m_mutex;
    std::optional<Load> m_waitingLoad; ///< under `m_mutex`
    bool m_isPassing = false;          ///< under `m_mutex`; until "loadhttp" has found no load waiting
    std::jthread m_loadLocalThread;
    std::jthread m_loadHttpThread; ///< last, so that it is joined first: it may be joining the other
};

} // namespace ruv
