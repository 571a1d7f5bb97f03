/*
 * Sends one socket's outgoing bytes in order without blocking the caller. send writes directly
 * while nothing is queued and appends any remainder to m_bytes, and a writer thread, started on
 * the first backlog, polls for room and sends from m_head onward. Every member is read and changed
 * under m_lock, and the writer sleeps on m_wake while the queue is empty or failed. failLocked
 * empties the queue and shuts the socket down, after which send and waitEmpty return false.
 */
#include "net/COutgoingQueue.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "core/ILogger.h"

namespace brindle::net {

namespace {
constexpr int SEND_FLAGS = MSG_DONTWAIT | MSG_NOSIGNAL;

// EINTR is treated like a full buffer: the bytes stay queued and are tried again.
bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }
} // namespace

COutgoingQueue::~COutgoingQueue() {
    {
        // m_stop is set under the lock, and the writer checks it under the same lock before
        // waiting, so the wake-up cannot slip in between and be missed.
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_writer.joinable())
        m_writer.join();
}

size_t COutgoingQueue::pending() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return pendingLocked();
}

bool COutgoingQueue::hasFailed() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_failed;
}

void COutgoingQueue::failLocked(const char* why) {
    if (m_failed)
        return;
    kiln::trace("Connection dropped: %s\n", why);
    m_failed = true;
    m_bytes.clear();
    m_head = 0;
    ::shutdown(m_socket, SHUT_RDWR);
}

bool COutgoingQueue::send(const uint8_t* data, size_t length) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_failed || m_socket < 0)
        return false;
    size_t done = 0;
    // Writing directly is allowed only with an empty queue; otherwise these bytes would overtake
    // queued ones.
    if (pendingLocked() == 0) {
        // The usual case: the kernel takes it all at once and no thread is involved.
        const ssize_t n = ::send(m_socket, data, length, SEND_FLAGS);
        if (n < 0 && !wouldBlock(errno)) {
            failLocked(std::strerror(errno));
            return false;
        }
        done = n > 0 ? static_cast<size_t>(n) : 0;
        if (done == length)
            return true;
        // The stall clock starts when the backlog begins, not at some earlier write.
        m_lastProgress = std::chrono::steady_clock::now();
    }
    if (pendingLocked() + (length - done) > MAX_BYTES) {
        failLocked("the peer did not read what was sent to it");
        return false;
    }
    // Sent bytes are erased only once they make up half the vector or more, so each erase moves no
    // more bytes than it frees: with 100 bytes and m_head at 60, the first 60 go.
    if (m_head > 0 && m_head * 2 >= m_bytes.size()) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_head));
        m_head = 0;
    }
    m_bytes.insert(m_bytes.end(), data + done, data + length);
    // The thread uses this, so the destructor joins it before any member is destroyed.
    if (!m_writer.joinable())
        m_writer = std::thread([this] { writerRoutine(); });
    lock.unlock();
    m_wake.notify_one();
    return true;
}

bool COutgoingQueue::waitEmpty(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (pendingLocked() == 0)
                return true;
            if (m_failed)
                return false;
        }
        if (std::chrono::steady_clock::now() >= until)
            return false;
        // The writer does not signal when the queue drains, so this checks every 2 ms instead.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void COutgoingQueue::writerRoutine() {
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stop) {
        if (m_failed || pendingLocked() == 0) {
            m_wake.wait(lock);
            continue;
        }
        // Wait for room outside the lock, so that send keeps queueing meanwhile.
        lock.unlock();
        pollfd p{m_socket, POLLOUT, 0};
        ::poll(&p, 1, 100);
        lock.lock();
        // Checked again after relocking, because a stop, a failure or a drained queue may have
        // come while the lock was released.
        if (m_stop || m_failed || pendingLocked() == 0)
            continue;
        const ssize_t n = ::send(m_socket, m_bytes.data() + m_head, pendingLocked(), SEND_FLAGS);
        const auto now = std::chrono::steady_clock::now();
        if (n > 0) {
            m_head += static_cast<size_t>(n);
            m_lastProgress = now;
            if (m_head == m_bytes.size()) {
                m_bytes.clear();
                m_head = 0;
            }
        } else if (n < 0 && !wouldBlock(errno)) {
            failLocked(std::strerror(errno));
        } else if (now - m_lastProgress > std::chrono::milliseconds(m_stallMs)) {
            // Reached only when nothing was taken (0 bytes or would-block); the line fails once
            // m_stallMs has passed with no progress at all.
            failLocked("the peer stopped reading");
        }
    }
}

} // namespace brindle::net
