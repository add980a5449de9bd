#include "fuzz.h"

#include "tracing.h"
#include "uniquefd.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

namespace {

bool enterOwnNetwork()
{
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return false;
    const kelo::UniqueFd control(socket(AF_INET, SOCK_DGRAM, 0));
    ifreq loopback{.ifr_ifrn = {"lo"}, .ifr_ifru = {.ifru_flags = IFF_UP}};
    return ioctl(control.get(), SIOCSIFFLAGS, &loopback) == 0;
}

} // namespace

void require(bool holds, const char* promise)
{
    if (holds)
        return;
    std::fprintf(stderr, "does not hold: %s\n", promise);
    std::abort();
}

std::vector<std::string_view> steps(std::string_view input)
{
    constexpr std::string_view kSeparator = "\n~~\n";
    std::vector<std::string_view> found;
    for (std::size_t end; (end = input.find(kSeparator)) != input.npos; input.remove_prefix(end + kSeparator.size()))
        found.push_back(input.substr(0, end));
    found.push_back(input);
    return found;
}

} // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::require(fuzz::enterOwnNetwork(), "the fuzzer has a network of its own");
    fuzz::require(std::freopen("/dev/null", "w", stdout), "trace lines are thrown away");
    Trace::setLevel(Trace::Verbose);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::run({reinterpret_cast<const char*>(data), size});
    return 0;
}
