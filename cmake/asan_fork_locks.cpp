// GCC 12's AddressSanitizer does not hold its own locks across fork, so a child hangs in its first allocations if
// another thread was in the allocator at that moment. In its builds this file takes them, as later versions do.

#include <pthread.h>

namespace __lsan {
void LockThreadRegistry();
void UnlockThreadRegistry();
void LockAllocator();
void UnlockAllocator();
} // namespace __lsan

namespace __sanitizer {
void StackDepotLockAll();
void StackDepotUnlockAll();
} // namespace __sanitizer

namespace {

void lockAll()
{
    __lsan::LockThreadRegistry();
    __lsan::LockAllocator();
    __sanitizer::StackDepotLockAll();
}

void unlockAll()
{
    __sanitizer::StackDepotUnlockAll();
    __lsan::UnlockAllocator();
    __lsan::UnlockThreadRegistry();
}

// Registered first, so that it locks last: the program's own handlers wait for threads that may have to allocate.
[[gnu::constructor(101)]] void holdLocksAcrossFork()
{
    pthread_atfork(lockAll, unlockAll, unlockAll);
}

} // namespace
