#pragma once
#include <mutex>

namespace kiln::core {

// A lock that its owner thread may enter again (recursive).
class CCriticalSection {
public:
    void enter() { m_mutex.lock(); }
    void leave() { m_mutex.unlock(); }
    bool tryEnter() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// Enters in the constructor, leaves in the destructor.
class CScopedLock {
public:
    explicit CScopedLock(CCriticalSection& cs) : m_cs(cs) { m_cs.enter(); }
    ~CScopedLock() { m_cs.leave(); }
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

private:
    CCriticalSection& m_cs;
};

} // namespace kiln::core
