// GLib's locks are bare futexes, which ThreadSanitizer cannot see. In its builds these functions take their place, call
// the real ones and tell the sanitizer, so that it can judge what our code does on GStreamer's threads.

#include <dlfcn.h>
#include <glib.h>
#include <sanitizer/tsan_interface.h>

namespace {

template <auto Function, class... Arguments>
auto callReal(const char* name, Arguments... arguments)
{
    static const auto real = reinterpret_cast<decltype(Function)>(dlsym(RTLD_NEXT, name));
    return real(arguments...);
}

gboolean acquiredIf(gboolean isLocked, void* mutex)
{
    if (isLocked)
        __tsan_acquire(mutex);
    return isLocked;
}

} // namespace

#define GLIB_LOCK(Mutex, prefix)                                                                                       \
    void prefix##_lock(Mutex* mutex)                                                                                   \
    {                                                                                                                  \
        callReal<prefix##_lock>(__func__, mutex);                                                                      \
        __tsan_acquire(mutex);                                                                                         \
    }                                                                                                                  \
    gboolean prefix##_trylock(Mutex* mutex)                                                                            \
    {                                                                                                                  \
        return acquiredIf(callReal<prefix##_trylock>(__func__, mutex), mutex);                                         \
    }                                                                                                                  \
    void prefix##_unlock(Mutex* mutex)                                                                                 \
    {                                                                                                                  \
        __tsan_release(mutex);                                                                                         \
        callReal<prefix##_unlock>(__func__, mutex);                                                                    \
    }

GLIB_LOCK(GMutex, g_mutex)
GLIB_LOCK(GRecMutex, g_rec_mutex)

void g_cond_wait(GCond* condition, GMutex* mutex)
{
    __tsan_release(mutex);
    callReal<g_cond_wait>(__func__, condition, mutex);
    __tsan_acquire(mutex);
}

gboolean g_cond_wait_until(GCond* condition, GMutex* mutex, gint64 endTime)
{
    __tsan_release(mutex);
    const gboolean isSignalled = callReal<g_cond_wait_until>(__func__, condition, mutex, endTime);
    __tsan_acquire(mutex);
    return isSignalled;
}
