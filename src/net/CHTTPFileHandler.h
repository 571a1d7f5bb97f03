#pragma once
// Downloads a list of files over HTTP/1.1, one connection per file, straight into local
// files through the file system. A worker thread opens each connection; the device's reader
// thread writes what arrives. The script polls the progress from the main thread.
//
// A download fails (and the worker ends) when the server cannot be reached, says nothing for
// the no-response time, closes the connection before the body is complete ("Interrupted"),
// answers with an HTML page or a status other than 200, sends more than the size expected
// for the file, or the local file cannot be written.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/CThread.h"
#include "core/IEventReceiver.h"
#include "core/Strings.h"
#include "net/CHTTPResponseParser.h"
#include "net/HTTPDevice.h"

namespace kiln::io {
class IFileSystem;
class IWriteFile;
} // namespace kiln::io

namespace kiln::net {

class CHTTPFileHandler : public event::IEventReceiver {
public:
    static constexpr int DEFAULT_NO_RESPONSE_MS = 15000;

    CHTTPFileHandler() = default;
    ~CHTTPFileHandler() override;

    // Uses the engine device's raw device "HTTPPrimDev" and its file system.
    bool attach(IBrindleDevice* device);
    // Uses the given raw device and file system (a reference to each is held).
    void attachDevice(INetworkDevice* device, io::IFileSystem* fileSystem);

    // Appends an entry. An empty local path means the remote path. Spaces of the remote path
    // are sent as %20 (and other bytes that would change the request are escaped likewise).
    // expectedSize >= 0 bounds the body: a larger one fails the download.
    void addFile(const stringc& remotePath, const stringc& localPath, int64_t expectedSize = -1);
    // Downloads every listed file from host:port, from the first one. False while running.
    bool start(const stringc& host, int32_t port);

    // -1 if failed; 0 with an empty list or no file done; else done * 100 / files (<= 100).
    int getTotalProgress() const;
    // -1 if failed; 0 while the size is unknown; else received * 100 / size (<= 100).
    int getFileProgress() const;
    // "Done" when every file is done, else the remote path of the current one.
    stringc getCurrentFile() const;
    stringw getMessage() const;
    bool hasFailed() const { return m_failed.load(); }
    bool isBusy() const { return m_busy.load(); }
    int32_t getCompletedCount() const { return m_current.load(); }
    // Ends the download in progress (the worker and the connection) at once, also while the
    // worker waits for a server that does not answer the connection.
    void closeConnection();

    // How long the server may stay silent (no connection, no byte) before the download fails.
    void setNoResponseTimeout(int ms) { m_noResponseMs = ms; }

    bool OnEvent(const event::SEvent& event) override;

private:
    struct SEntry {
        stringc remote;
        stringc local;
        int64_t expectedSize = -1;
    };

    void workerRoutine(core::CThread& self);
    // Under m_lock. Only the first failure's message is kept.
    void failLocked(const char* message);
    bool beginFileLocked();
    void endFileLocked();
    bool onHeaderLocked();
    bool onBodyLocked(const char* data, size_t length);
    void stopWorker();

    std::atomic<bool> m_gotResponse{false};
    std::atomic<bool> m_busy{false};
    INetworkDevice* m_device = nullptr;
    std::vector<SEntry> m_files;
    std::atomic<int32_t> m_current{0};
    std::atomic<int64_t> m_contentLength{0};
    std::atomic<int64_t> m_received{0};
    std::atomic<bool> m_failed{false};
    stringw m_message;
    stringc m_host;
    int32_t m_port = 0;
    bool m_requestPending = false;
    io::IFileSystem* m_fileSystem = nullptr;
    std::unique_ptr<core::CThread> m_worker;
    std::atomic<bool> m_workerStarted{false};

    std::unique_ptr<CHTTPResponseParser> m_parser;
    io::IWriteFile* m_file = nullptr; // the current local file while its body arrives
    int64_t m_expectedSize = -1;
    std::chrono::steady_clock::time_point m_lastActivity;
    int m_noResponseMs = DEFAULT_NO_RESPONSE_MS;
    bool m_everConnected = false;
    // Guards everything above that is not atomic; the worker waits on m_wake.
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
};

} // namespace kiln::net
