#pragma once

#include "debug_form.h"
#include "guarded.h"
#include "logging.h"

// Take a lock and go on even if it is poisoned, with an error line each time.
namespace oxa {

namespace sync_helper {

inline constexpr std::string_view kLogTarget = "oxa_app_common::helpers::sync_helper";

template <class Lock, class Guard>
Guard recover(const Lock& lock, Guard guard, std::string_view kind)
{
    if (lock.is_poisoned())
        LOG(Error, "obtain_mutex_lock - Recovered from {} poisoning: {}", kind, debug_form(*guard));
    return guard;
}

template <class T>
std::string describe(const RwLock<T>& lock)
{
    const auto guard = lock.try_read();
    return fmt::format("RwLock {{ data: {}, poisoned: {} }}", guard ? debug_form(**guard) : "<locked>",
                       lock.is_poisoned());
}

} // namespace sync_helper

template <class T>
auto obtain_mutex_lock(Mutex<T>& mutex)
{
    return sync_helper::recover(mutex, mutex.write_anyway(), "mutex");
}

template <class T>
auto obtain_rw_read_lock(const RwLock<T>& lock)
{
    return sync_helper::recover(lock, lock.read_anyway(), "rwlock");
}

template <class T>
auto obtain_rw_write_lock(RwLock<T>& lock)
{
    LOG_TO(sync_helper::kLogTarget, Debug, "obtain_rw_write_lock - Start RwLock: {}", sync_helper::describe(lock));
    return sync_helper::recover(lock, lock.write_anyway(), "rwlock");
}

} // namespace oxa
