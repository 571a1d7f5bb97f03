#pragma once
// Fetches one resource over HTTP/1.1 into memory and reports the body (event kind 9) or the
// failure (kind 10) to its result receiver. The connection runs on a worker thread and the
// response is read on the device's reader thread, so nothing here waits on the caller's
// thread. The body is bounded (setLimits) and so is the time without any byte arriving.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "core/CCriticalSection.h"
#include "core/CThread.h"
#include "core/IEventReceiver.h"
#include "core/Strings.h"
#include "net/CHTTPResponseParser.h"
#include "net/HTTPDevice.h"

namespace kiln::net {

class CHTTPConnectionHandler : public event::IEventReceiver {
public:
    enum EState : int32_t {
        ES_IDLE = 0,
        ES_CONNECTING = 1,
        ES_HEADER = 2,
        ES_CHUNK_SIZE = 3,
        ES_CHUNK_DATA = 4,
        ES_FIXED = 5,
    };

    static constexpr uint64_t DEFAULT_MAX_BODY = 32ull * 1024 * 1024;
    static constexpr int DEFAULT_IDLE_TIMEOUT_MS = 15000;

    CHTTPConnectionHandler() = default;
    // Ends the worker and the connection; the result receiver hears nothing more.
    ~CHTTPConnectionHandler() override;

    // Uses the engine device's raw device "HTTPPrimDev"; results go to `results`.
    bool attach(IBrindleDevice* device, event::IEventReceiver* results);
    // Uses the given raw device (a reference is held).
    void attachDevice(INetworkDevice* device, event::IEventReceiver* results);

    // Largest body accepted, and how long the server may stay silent before the request
    // fails with "Interrupted".
    void setLimits(uint64_t maxBody, int idleTimeoutMs);

    // Starts fetching `path` from host:port. False while a request is running or without a
    // device.
    bool request(const stringc& path, const stringw& host, int32_t port);
    bool isBusy() const { return m_busy.load(); }
    int32_t getState() const;

    bool OnEvent(const event::SEvent& event) override;

private:
    struct SResult {
        int32_t kind = 0; // 0 none
        int32_t code = 0;
        const char* text = nullptr;
    };

    void workerRoutine(core::CThread& self);
    // Under m_lock: ends the request and says what to report once the lock is released.
    SResult finishLocked(int32_t kind, int32_t code, const char* text);
    // Reports (outside the lock) and closes the connection.
    void deliver(const SResult& result);
    void handleData(const char* data, size_t length, SResult& result);

    INetworkDevice* m_device = nullptr;
    std::atomic<bool> m_busy{false};
    stringc m_path;
    stringc m_host;
    int32_t m_port = 0;
    event::IEventReceiver* m_results = nullptr;
    std::string m_body;
    int32_t m_state = ES_IDLE;
    mutable core::CCriticalSection m_lock;
    std::unique_ptr<core::CThread> m_worker;

    std::unique_ptr<CHTTPResponseParser> m_parser; // one per request
    uint64_t m_maxBody = DEFAULT_MAX_BODY;
    int m_idleTimeoutMs = DEFAULT_IDLE_TIMEOUT_MS;
    std::chrono::steady_clock::time_point m_lastActivity;
    uint64_t m_generation = 0; // counts requests; the worker only acts on its own
    bool m_everConnected = false;
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
};

} // namespace kiln::net
