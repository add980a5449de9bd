#include "rtp/child_process.h"

#include "tracing.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <system_error>
#include <thread>

namespace ruv {

namespace {

constexpr std::chrono::milliseconds kDyingTime = std::chrono::seconds(3);

[[noreturn]] void throwError(int number)
{
    throw std::system_error(number, std::system_category());
}

/// Signals that are ignored stay so.
void dropSignalHandlers()
{
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction current {};
        if (sigaction(number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            std::signal(number, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

void closeDescriptorsExcept(const std::vector<int>& kept)
{
    std::vector<int> open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        open.push_back(std::stoi(entry.path().filename()));
    for (const int descriptor : open) {
        if (descriptor > STDERR_FILENO && std::ranges::find(kept, descriptor) == kept.end())
            close(descriptor);
    }
}

[[noreturn]] void runChild(const std::function<void()>& body, const std::vector<int>& kept, pid_t parent) noexcept
{
    // The parent may have died before the request took effect.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) < 0 || getppid() != parent)
        _exit(EXIT_FAILURE);
    try {
        dropSignalHandlers();
        // The C library would otherwise go on using the number of its log socket.
        Trace::closeSyslog();
        closeDescriptorsExcept(kept);
        body();
    } catch (const std::exception& error) {
        TRACE(Error) << "child failed" << Trace::Value("what", error.what());
        _exit(EXIT_FAILURE);
    }
    _exit(EXIT_SUCCESS);
}

/// A kernel that cannot tell is trusted to end it.
bool endsInTime(pid_t child)
{
    const kelo::UniqueFd process(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
    pollfd ended{process.get(), POLLIN, 0};
    return !process || TEMP_FAILURE_RETRY(poll(&ended, 1, static_cast<int>(kDyingTime.count()))) != 0;
}

void collect(pid_t child)
{
    int status = 0;
    while (TEMP_FAILURE_RETRY(waitpid(child, &status, 0)) == child && WIFSTOPPED(status)) {
    }
}

} // namespace

Waiter::Waiter() : m_poller(epoll_create1(EPOLL_CLOEXEC)), m_wakeUp(eventfd(0, EFD_CLOEXEC))
{
    if (!m_poller || !m_wakeUp)
        throwError(errno);
    add(m_wakeUp.get());
}

void Waiter::add(int descriptor)
{
    epoll_event readable{EPOLLIN, {}};
    epoll_ctl(m_poller.get(), EPOLL_CTL_ADD, descriptor, &readable);
}

void Waiter::remove(int descriptor)
{
    epoll_ctl(m_poller.get(), EPOLL_CTL_DEL, descriptor, nullptr);
}

void Waiter::wait(std::chrono::milliseconds patience)
{
    epoll_event ready{};
    epoll_wait(m_poller.get(), &ready, 1, static_cast<int>(patience.count()));
}

void Waiter::wake()
{
    eventfd_write(m_wakeUp.get(), 1);
}

ChildProcess::ChildProcess(const std::function<void()>& body, std::vector<int> keptDescriptors, Waiter& waiter)
    : m_waiter(waiter)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) < 0)
        throwError(errno);
    m_lifeline.reset(ends[0]);
    const kelo::UniqueFd childsEnd(ends[1]);
    keptDescriptors.push_back(childsEnd.get());

    // No signal may reach the child while it still has the parent's handlers.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0)
        runChild(body, keptDescriptors, parent);
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (m_pid < 0)
        throwError(error);

    m_waiter.add(m_lifeline.get());
}

ChildProcess::~ChildProcess()
{
    m_waiter.remove(m_lifeline.get());
    kill(m_pid, SIGKILL);
    if (endsInTime(m_pid)) {
        collect(m_pid);
    } else {
        TRACE(Error) << "child does not die" << Trace::Value("m_pid", m_pid);
        std::thread(collect, m_pid).detach();
    }
}

bool ChildProcess::hasEnded() const
{
    pollfd lifeline{m_lifeline.get(), POLLIN, 0};
    return poll(&lifeline, 1, 0) > 0;
}

} // namespace ruv
