#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace brindle::net {

// The outgoing side of one socket. send never waits: what the kernel does not take at once is
// kept, up to MAX_BYTES, and written by the queue's own thread (started on the first backlog)
// as the peer reads. A peer that lets the bound fill, or takes nothing for the stall limit
// while bytes wait, has the socket shut down in both directions; its reader thread then sees
// the line close and reports the lost connection like any other.
class COutgoingQueue {
public:
    static constexpr size_t MAX_BYTES = 4u << 20;

    COutgoingQueue(int socket, int stallMs) : m_socket(socket), m_stallMs(stallMs) {}
    // Stops the writer thread; the socket stays open (its owner closes it afterwards).
    ~COutgoingQueue();
    COutgoingQueue(const COutgoingQueue&) = delete;
    COutgoingQueue& operator=(const COutgoingQueue&) = delete;

    // Sends or keeps all `length` bytes, in order after everything sent before. False when the
    // line has failed or this send overflows the bound (the socket is shut down then).
    bool send(const uint8_t* data, size_t length);
    // Waits up to `ms` until nothing is kept; true when nothing is.
    bool waitEmpty(int ms);
    size_t pending() const;
    bool hasFailed() const;

private:
    void writerRoutine();
    void failLocked(const char* why);
    size_t pendingLocked() const { return m_bytes.size() - m_head; }

    const int m_socket;
    const int m_stallMs;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<uint8_t> m_bytes;
    size_t m_head = 0; // bytes of m_bytes already sent
    std::chrono::steady_clock::time_point m_lastProgress;
    bool m_failed = false;
    bool m_stop = false;
    std::thread m_writer;
};

} // namespace brindle::net
