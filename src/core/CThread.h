#pragma once
#include <atomic>
#include <functional>
#include <thread>

namespace kiln::core {

// A thread that starts its routine at once. Stopping is cooperative: the destructor asks the
// routine to stop (isStopRequested turns true) and joins it, so it never returns while the
// routine still runs. Routines that block (a socket accept, a recv) must be woken by their
// owner before the thread is destroyed, e.g. by closing the socket.
class CThread {
public:
    using Routine = std::function<void(CThread& self)>;

    explicit CThread(Routine routine);
    // Compatibility form: a plain routine with one pointer argument.
    CThread(unsigned long (*routine)(void*), void* argument);
    ~CThread();

    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    void requestStop() { m_stop.store(true, std::memory_order_release); }
    bool isStopRequested() const { return m_stop.load(std::memory_order_acquire); }
    bool isRunning() const { return m_running.load(std::memory_order_acquire); }
    std::thread::id getId() const { return m_thread.get_id(); }

    // Requests a stop and waits for the routine; safe to call more than once.
    void stopAndJoin();

    // The CThread whose routine runs on the calling thread; null on other threads. Long waits
    // inside a routine (a connect, a name look-up) poll current()->isStopRequested() so that
    // the owner's stop ends them.
    static const CThread* current();
    // Whether the calling thread is a CThread whose stop has been requested.
    static bool currentStopRequested() {
        const CThread* self = current();
        return self && self->isStopRequested();
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_started{false};
    std::thread m_thread;
};

} // namespace kiln::core
