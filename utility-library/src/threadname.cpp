#include "threadname.h"

#include <pthread.h>
#include <sys/prctl.h>

#include <cstdio>

namespace kelo {

void setThreadName(const char* name)
{
    if (pthread_setname_np(pthread_self(), name) != 0)
        std::puts("failed to set thread name");
}

std::string threadName()
{
    char name[16] = {};
    prctl(PR_GET_NAME, name);
    return name;
}

} // namespace kelo
