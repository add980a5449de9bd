#pragma once

#include "helpers/panic_helper.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

namespace oxa {

/// A value that can be reached only through its lock. A writer that leaves by an exception may have left the value
/// half changed, so it marks it as poisoned, for good.
template <class T, class Lock>
class Guarded {
public:
    class WriteGuard {
    public:
        explicit WriteGuard(Guarded& owner) : m_owner(owner), m_lock(owner.m_lock) {}
        WriteGuard(WriteGuard&&) = default;
        ~WriteGuard()
        {
            if (m_lock && std::uncaught_exceptions() > m_exceptions)
                m_owner.m_poisoned = true;
        }

        T& operator*() const { return m_owner.m_value; }
        T* operator->() const { return &m_owner.m_value; }

        /// Lets go of the lock until `condition` is signalled.
        void wait(std::condition_variable& condition) { condition.wait(m_lock); }

    private:
        Guarded& m_owner;
        std::unique_lock<Lock> m_lock;
        int m_exceptions = std::uncaught_exceptions();
    };

    class ReadGuard {
    public:
        ReadGuard(const T& value, std::shared_lock<Lock> lock) : m_value(value), m_lock(std::move(lock)) {}

        const T& operator*() const { return m_value; }
        const T* operator->() const { return &m_value; }

    private:
        const T& m_value;
        std::shared_lock<Lock> m_lock;
    };

    Guarded() = default;
    explicit Guarded(T value) : m_value(std::move(value)) {}

    /// These two end the program if the value is poisoned.
    WriteGuard write(SourceLocation where = SourceLocation::current()) { return checked(write_anyway(), where); }
    ReadGuard read(SourceLocation where = SourceLocation::current()) const { return checked(read_anyway(), where); }

    /// These leave it to the caller to ask `is_poisoned`.
    WriteGuard write_anyway() { return WriteGuard(*this); }
    ReadGuard read_anyway() const { return {m_value, std::shared_lock(m_lock)}; }
    std::optional<ReadGuard> try_read() const
    {
        if (std::shared_lock lock(m_lock, std::try_to_lock); lock)
            return ReadGuard(m_value, std::move(lock));
        return std::nullopt;
    }

    bool is_poisoned() const { return m_poisoned; }

private:
    template <class Guard>
    Guard checked(Guard guard, SourceLocation where) const
    {
        if (m_poisoned)
            fatal("the previous holder of this lock has failed", where);
        return guard;
    }

    mutable Lock m_lock;
    std::atomic<bool> m_poisoned = false;
    T m_value{};
};

template <class T>
using Mutex = Guarded<T, std::mutex>;

template <class T>
using RwLock = Guarded<T, std::shared_mutex>;

} // namespace oxa
