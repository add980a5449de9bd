#include "melodyhttphandler.h"

#include "httpconnection.h"
#include "panelpath.h"
#include "threadname.h"
#include "tracing.h"
#include "uniquefd.h"
#include "utility.h"
#include "writeall.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>

namespace ruv {

using namespace std::chrono_literals;

namespace {

constexpr const char* kListTarget = "/melodie/melodie.md5";
constexpr std::size_t kMd5Digits = 32;
/// A line of the gateway's list ends in two characters for the number and ".wav".
constexpr std::size_t kNumberFromLineEnd = 6;

constexpr auto kListPause = 1s;
constexpr int kMaxListRepeats = 20;
constexpr auto kOpenPause = 5s;
constexpr int kMaxOpenRetries = 12;

/// The next content of a file, kept beside it until `commit`. Without that, the file stays as it was.
class Replacement {
public:
    explicit Replacement(const std::string& path) : m_path(path), m_temporaryPath(path + ".part") {}
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement() { unlink(m_temporaryPath.c_str()); }

    /// Creates the folder if need be.
    bool open()
    {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), ignored);
        m_file.reset(::open(m_temporaryPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        return static_cast<bool>(m_file);
    }

    /// The content is on the disk before it takes the file's name, so a power cut leaves the old or the new. Throws.
    void commit(std::string_view content)
    {
        if (!kelo::writeAll(m_file.get(), content) || fsync(m_file.get()) != 0 ||
            rename(m_temporaryPath.c_str(), m_path.c_str()) != 0)
            fail();
    }

private:
    [[noreturn]] void fail() const { throw std::system_error(errno, std::generic_category(), m_path); }

    const std::string m_path;
    const std::string m_temporaryPath;
    kelo::UniqueFd m_file;
};

std::string calculateMd5(std::string_view bytes)
{
    unsigned char digest[kMd5Digits / 2];
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, nullptr, EVP_md5(), nullptr))
        throw std::runtime_error("MD5 is not available");
    return fmt::format("{:02x}", fmt::join(digest, ""));
}

std::string sumOf(const std::map<int, std::string>& sums, int melodyId)
{
    const auto sum = sums.find(melodyId);
    return sum == sums.end() ? std::string() : sum->second;
}

std::optional<int> parseMelodyNumber(const std::string& key)
{
    const auto number = kelo::Utility::scanNumber<int>(key);
    if (!number)
        TRACE(Error) << "could not parse index of melody" << Trace::Value("key", key);
    return number;
}

} // namespace

MelodyHttpHandler::MelodyHttpHandler() : m_loadLocalThread([this] { loadLocalMd5List(); }) {}

MelodyHttpHandler::~MelodyHttpHandler()
{
    m_destruction.request_stop();
}

bool MelodyHttpHandler::setGatewayIp(std::string gatewayIp, std::function<void(InitStates)> finished)
{
    TRACE(Debug) << "set gateway ip";
    if (!finished) {
        TRACE(Error) << "No finished callback available!";
        return false;
    }

    const std::lock_guard lock(m_mutex);
    if (m_isPassing) {
        TRACE(Info) << "melody load waits for the running pass";
        m_waitingLoad = Load{std::move(gatewayIp), std::move(finished)};
        return true;
    }
    // A thread that has found no load waiting only has to return.
    if (m_loadHttpThread.joinable())
        m_loadHttpThread.join();
    m_isPassing = true;
    m_loadHttpThread =
        std::jthread(&MelodyHttpHandler::runPasses, this, Load{std::move(gatewayIp), std::move(finished)});
    return true;
}

void MelodyHttpHandler::runPasses(Load load)
{
    kelo::setThreadName("loadhttp");
    for (std::optional<Load> next = std::move(load); next; next = takeWaitingLoad()) {
        m_finishedCallback = std::move(next->finished);
        m_finishedCallback(synchronise(next->gatewayIp));
    }
}

std::optional<MelodyHttpHandler::Load> MelodyHttpHandler::takeWaitingLoad()
{
    const std::lock_guard lock(m_mutex);
    std::optional<Load> next = std::exchange(m_waitingLoad, std::nullopt);
    if (m_destruction.stop_requested())
        next.reset();
    m_isPassing = next.has_value();
    return next;
}

std::string MelodyHttpHandler::getFilePath(int melodyId)
{
    if (melodyId < 1 || melodyId > kMelodyCount) {
        TRACE(Error) << "melody id out of range [1-10]" << Trace::Value("melodyId", melodyId);
        return {};
    }
    return kelo::panelPath(fmt::format("{}{}.wav", MELODY_DIRECTORY, melodyId));
}

std::string MelodyHttpHandler::getExistingFilePath(int melodyId)
{
    const std::string path = getFilePath(melodyId);
    return std::ifstream(path) ? path : std::string();
}

std::string MelodyHttpHandler::getMD5Path()
{
    return kelo::panelPath(MELODY_DIRECTORY + "md5");
}

MelodyHttpHandler::InitStates MelodyHttpHandler::synchronise(const std::string& gatewayIp)
{
    if (!loadGatewayMd5List(gatewayIp)) {
        TRACE(Debug) << "stop thread";
        return INIT_FAILED;
    }
    TRACE(Debug) << "continue";
    if (m_loadLocalThread.joinable())
        m_loadLocalThread.join();

    bool downloaded = false;
    for (int melodyId = 1; melodyId <= kMelodyCount; ++melodyId) {
        if (isMelodyUpToDate(melodyId))
            continue;
        if (!downloadMelody(gatewayIp, melodyId))
            return INIT_FAILED;
        downloaded = true;
    }

    if (downloaded)
        writeLocalMd5List();
    else
        TRACE(Info) << "local melodies are up to date";
    return INIT_DONE;
}

void MelodyHttpHandler::loadLocalMd5List()
{
    kelo::setThreadName("loadlocal");
    std::ifstream file(getMD5Path());
    if (!file) {
        TRACE(Error) << "could not open file" << Trace::Value("getMD5Path()", getMD5Path());
        return;
    }

    std::size_t pos = 0;
    std::string line;
    for (int i = 0; i < kMelodyCount && std::getline(file, line); ++i) {
        pos += line.size() + 1;
        const std::size_t blank = line.find(' ');
        if (const auto number = parseMelodyNumber(blank == std::string::npos ? "" : line.substr(blank + 1))) {
            m_fileMd5Map[*number] = line.substr(0, kMd5Digits);
            TRACE(Debug) << Trace::Value("m_fileMd5Map[std::stoi(key.c_str())]", m_fileMd5Map[*number])
                         << Trace::Value("std::stoi(key.c_str())", *number) << Trace::Value("pos", pos);
        }
    }
}

void MelodyHttpHandler::writeLocalMd5List()
{
    Replacement file(getMD5Path());
    if (!file.open()) {
        TRACE(Error) << "could not open file" << Trace::Value("getMD5Path()", getMD5Path());
        return;
    }

    std::string text;
    for (const auto& [melodyId, md5] : m_fileMd5Map)
        text += fmt::format("{} {}\n", md5, melodyId);
    try {
        file.commit(text);
    } catch (const std::exception& error) {
        TRACE(Error) << "Error " << error.what();
    }
}

bool MelodyHttpHandler::loadGatewayMd5List(const std::string& gatewayIp)
{
    try {
        HttpConnection connection(gatewayIp, m_destruction.get_token());
        std::string text = connection.get(kListTarget);
        pause(kListPause);
        for (int repeats = 0; repeats < kMaxListRepeats && text.find("wait") != std::string::npos; ++repeats) {
            TRACE(Info) << "wait for gateway md5 calculation";
            text = connection.get(kListTarget);
            pause(kListPause);
        }
        parseGatewayMd5List(text);
        connection.shutdown();
        return true;
    } catch (const std::exception& error) {
        TRACE(Error) << "Error " << error.what();
        return false;
    }
}

void MelodyHttpHandler::parseGatewayMd5List(const std::string& text)
{
    m_gatewayMd5Map.clear();
    std::size_t pos = 0;
    for (int i = 0; i < kMelodyCount; ++i) {
        const std::size_t lineEnd = text.find('\n', pos);
        if (lineEnd == std::string::npos || lineEnd < kNumberFromLineEnd)
            throw std::out_of_range("the gateway's md5 list is incomplete");

        const std::string md5 = text.substr(pos, kMd5Digits);
        std::string key = text.substr(lineEnd - kNumberFromLineEnd, 2);
        if (key.find_first_of("/ ") != std::string::npos)
            key.erase(0, 1);
        pos = lineEnd + 1;

        if (const auto number = parseMelodyNumber(key)) {
            m_gatewayMd5Map[*number] = md5;
            TRACE(Debug) << Trace::Value("m_gatewayMd5Map[std::stoi(key)]", md5)
                         << Trace::Value("std::stoi(key)", *number) << Trace::Value("pos", pos);
        }
    }
}

bool MelodyHttpHandler::isMelodyUpToDate(int melodyId) const
{
    if (getExistingFilePath(melodyId).empty()) {
        TRACE(Warn) << "no wave file found" << Trace::Value("filepath", getFilePath(melodyId));
        return false;
    }
    return matchesGateway(melodyId, sumOf(m_fileMd5Map, melodyId));
}

bool MelodyHttpHandler::matchesGateway(int melodyId, const std::string& md5) const
{
    const std::string gatewayMd5 = sumOf(m_gatewayMd5Map, melodyId);
    if (md5 != gatewayMd5) {
        TRACE(Info) << "melody md5 sum missmatch" << Trace::Value("melodyId", melodyId) << "http = " << gatewayMd5
                    << ", local = " << md5;
        return false;
    }
    TRACE(Info) << "melody up to date" << Trace::Value("melodyId", melodyId);
    return true;
}

bool MelodyHttpHandler::downloadMelody(const std::string& gatewayIp, int melodyId)
{
    TRACE(Warn) << "downloading new melody" << Trace::Value("melodyId", melodyId);
    try {
        Replacement file(getFilePath(melodyId));
        for (int retries = 0; !file.open(); ++retries) {
            if (retries == kMaxOpenRetries) {
                TRACE(Error) << "could not open file" << Trace::Value("getFilePath(melodyId)", getFilePath(melodyId));
                return false;
            }
            TRACE(Info) << "Try to open melody file";
            pause(kOpenPause);
        }

        HttpConnection connection(gatewayIp, m_destruction.get_token());
        const std::string body = connection.get(fmt::format("/melodie/{}.wav", melodyId));
        connection.shutdown();

        const std::string md5 = calculateMd5(body);
        TRACE(Info) << Trace::Value("m_fileMd5Map[melodyId]", md5) << Trace::Value("melodyId", melodyId);
        if (!matchesGateway(melodyId, md5)) {
            TRACE(Error) << "Download of melody failed" << Trace::Value("melodyId", melodyId);
            return false;
        }
        file.commit(body);
        m_fileMd5Map[melodyId] = md5;
        return true;
    } catch (const std::exception& error) {
        TRACE(Error) << "Error " << error.what();
        return false;
    }
}

void MelodyHttpHandler::pause(std::chrono::seconds duration) const
{
    std::mutex mutex;
    std::unique_lock lock(mutex);
    std::condition_variable_any().wait_for(lock, m_destruction.get_token(), duration, [] { return false; });
    if (m_destruction.stop_requested())
        throw std::system_error(std::make_error_code(std::errc::operation_canceled));
}

} // namespace ruv
