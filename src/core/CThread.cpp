#include "core/CThread.h"

namespace kiln::core {

namespace {
thread_local const CThread* t_current = nullptr;
} // namespace

const CThread* CThread::current() { return t_current; }

CThread::CThread(Routine routine) {
    m_thread = std::thread([this, routine = std::move(routine)]() {
        // The routine may ask for getId() at once; wait until the handle is stored.
        while (!m_started.load(std::memory_order_acquire))
            std::this_thread::yield();
        t_current = this;
        routine(*this);
        t_current = nullptr;
        m_running.store(false, std::memory_order_release);
    });
    m_started.store(true, std::memory_order_release);
}

CThread::CThread(unsigned long (*routine)(void*), void* argument)
    : CThread(Routine([routine, argument](CThread&) { routine(argument); })) {}

CThread::~CThread() { stopAndJoin(); }

void CThread::stopAndJoin() {
    requestStop();
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach(); // a routine destroying its own thread object must not join itself
        else
            m_thread.join();
    }
}

} // namespace kiln::core
