/*
 * Downloads the entries of m_files in order, one connection each. A worker thread begins each
 * file, connects and sends the GET with m_lock released, then sleeps on m_wake, checking the
 * no-response timeout. OnEvent feeds the received bytes to the parser under m_lock, and the
 * parser's header and body callbacks check the response, create the local file and write to it. On
 * completion OnEvent advances m_current and clears m_requestPending so the worker starts the next
 * file; failLocked keeps the first failure and wakes the worker so it leaves.
 */
#include "net/CHTTPFileHandler.h"

#include <algorithm>
#include <cstdio>

#include "core/ILogger.h"
#include "device/IBrindleDevice.h"
#include "io/IFileSystem.h"
#include "io/IWriteFile.h"

namespace kiln::net {

using event::SEvent;
using Lock = std::unique_lock<std::mutex>;

namespace {

// Bytes that would end the path or change the request line are sent escaped; spaces become
// %20 as servers expect. '%' itself stays: a prefix may already hold escapes.
stringc escapePath(const stringc& path) {
    // Example: "a b?c" becomes "a%20b%3Fc" and a UTF-8 byte 0xC3 becomes %C3; the high nibble
    // gives the first digit, the low nibble the second.
    static const char hex[] = "0123456789ABCDEF";
    stringc out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        if (c <= 0x20 || c >= 0x7F || c == '?' || c == '#') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

CHTTPFileHandler::~CHTTPFileHandler() {
    stopWorker();
    if (m_device) {
        if (m_everConnected)
            m_device->disconnect();
        m_device->drop();
    }
    {
        Lock lock(m_lock);
        endFileLocked();
    }
    if (m_fileSystem)
        m_fileSystem->drop();
}

bool CHTTPFileHandler::attach(IBrindleDevice* device) {
    INetworkDevice* raw = getHTTPDevice(device);
    if (!raw || !device->getFileSystem())
        return false;
    attachDevice(raw, device->getFileSystem());
    return true;
}

void CHTTPFileHandler::attachDevice(INetworkDevice* device, io::IFileSystem* fileSystem) {
    if (device)
        device->grab();
    if (fileSystem)
        fileSystem->grab();
    if (m_device)
        m_device->drop();
    if (m_fileSystem)
        m_fileSystem->drop();
    m_device = device;
    m_fileSystem = fileSystem;
}

// The local path defaults to the unescaped remote path, so "a b.txt" is fetched as a%20b.txt and
// stored as "a b.txt".
void CHTTPFileHandler::addFile(const stringc& remotePath, const stringc& localPath, int64_t expectedSize) {
    SEntry e;
    e.remote = escapePath(remotePath);
    e.local = localPath.empty() ? remotePath : localPath;
    e.expectedSize = expectedSize;
    Lock lock(m_lock);
    m_files.push_back(std::move(e));
}

bool CHTTPFileHandler::start(const stringc& host, int32_t port) {
    if (m_busy)
        return false;
    stopWorker(); // a finished worker is only joined
    {
        Lock lock(m_lock);
        // m_current goes back to 0, so every listed file is fetched again, including those an
        // earlier run completed.
        m_failed = false;
        m_message.clear();
        m_current = 0;
        m_contentLength = 0;
        m_received = 0;
        m_requestPending = false;
        m_busy = true;
        m_host = host;
        m_port = port;
        m_workerStarted = false;
    }
    m_worker = std::make_unique<core::CThread>([this](core::CThread& self) { workerRoutine(self); });
    return true;
}

void CHTTPFileHandler::stopWorker() {
    if (!m_worker)
        return;
    m_worker->requestStop();
    // The notify ends the worker's 100 ms wait, so it sees the stop request without waiting out
    // the timeout.
    m_wake.notify_all();
    m_worker.reset();
}

void CHTTPFileHandler::closeConnection() {
    // Read before stopping the worker, because the worker clears m_busy as it ends.
    const bool wasBusy = m_busy;
    stopWorker();
    if (m_device && m_everConnected)
        m_device->disconnect();
    Lock lock(m_lock);
    endFileLocked();
    // An unfinished list is marked "Interrupted" unless an earlier failure's message is already
    // kept.
    if (wasBusy && m_current < static_cast<int32_t>(m_files.size()))
        failLocked("Interrupted");
    m_busy = false;
}

void CHTTPFileHandler::failLocked(const char* message) {
    if (m_failed)
        return;
    trace("Download failed: %s\n", message);
    m_message = narrowToWide(message);
    m_failed = true;
    // m_failed is atomic, so the progress getters can return -1 without the lock; the notify wakes
    // the worker, whose loop ends on m_failed.
    m_wake.notify_all();
}

bool CHTTPFileHandler::beginFileLocked() {
    const SEntry& entry = m_files[static_cast<size_t>(m_current.load())];
    m_expectedSize = entry.expectedSize;
    m_contentLength = 0;
    m_received = 0;
    // Example: expectedSize 1000 lets at most 1000 body bytes through; an entry with -1 gets
    // UINT64_MAX / 2.
    const uint64_t maxBody = entry.expectedSize >= 0 ? static_cast<uint64_t>(entry.expectedSize) : UINT64_MAX / 2;
    m_parser = std::make_unique<CHTTPResponseParser>(maxBody);
    m_parser->setHeaderCallback([this] { return onHeaderLocked(); });
    m_parser->setSink([this](const char* data, size_t length) { return onBodyLocked(data, length); });
    return true;
}

void CHTTPFileHandler::endFileLocked() {
    if (m_file) {
        m_file->drop();
        m_file = nullptr;
    }
}

// Runs inside feed while OnEvent holds m_lock. The checks come before the local file is created,
// so a refused response leaves no file behind.
bool CHTTPFileHandler::onHeaderLocked() {
    // An error page must never end up in a game file.
    if (toLower(m_parser->getContentType()) == "text/html") {
        failLocked("Unable to parse response");
        return false;
    }
    if (m_parser->getStatus() != 200) {
        char text[32];
        std::snprintf(text, sizeof(text), "Error code %d", m_parser->getStatus());
        failLocked(text);
        return false;
    }
    // A body longer than the list says is refused before a local file is made for it.
    if (m_expectedSize >= 0 && m_parser->getContentLength() > m_expectedSize) {
        failLocked("Unable to parse response");
        return false;
    }
    if (m_parser->getContentLength() >= 0)
        m_contentLength = m_parser->getContentLength();
    const SEntry& entry = m_files[static_cast<size_t>(m_current.load())];
    m_file = m_fileSystem->createAndWriteFile(entry.local, false);
    if (!m_file) {
        failLocked("Unable to write local file");
        return false;
    }
    return true;
}

bool CHTTPFileHandler::onBodyLocked(const char* data, size_t length) {
    // A short write fails the download; m_received counts only written bytes and feeds
    // getFileProgress.
    if (!m_file || m_file->write(data, static_cast<int32_t>(length)) != static_cast<int32_t>(length)) {
        failLocked("Unable to write local file");
        return false;
    }
    m_received += static_cast<int64_t>(length);
    return true;
}

// m_lock is released around connect and send because OnEvent, which may run during those calls,
// takes the same lock.
void CHTTPFileHandler::workerRoutine(core::CThread& self) {
    m_workerStarted = true;
    Lock lock(m_lock);
    // This early exit skips the end of the loop, so m_busy must be cleared here.
    if (!m_device || !m_fileSystem) {
        failLocked("No network device");
        m_busy = false;
        return;
    }
    bool connected = false;
    while (!self.isStopRequested() && !m_failed && m_current < static_cast<int32_t>(m_files.size())) {
        if (!m_requestPending) {
            beginFileLocked();
            const stringc remote = m_files[static_cast<size_t>(m_current.load())].remote;
            SNetworkSettings settings;
            settings.hostAddress = narrowToWide(m_host);
            settings.port = m_port;
            m_gotResponse = false;
            m_requestPending = true;
            // From here on the destructor and closeConnection disconnect the device.
            m_everConnected = true;
            // The no-response clock starts before connecting; ENE_CONNECTED and each data packet
            // restart it.
            m_lastActivity = std::chrono::steady_clock::now();
            lock.unlock();
            // The previous file's connection is closed (and its reader joined) by connect.
            const int result = m_device->connect(this, settings);
            lock.lock();
            if (result < 0) {
                // A connect cut short by closeConnection is reported as interrupted there.
                if (!self.isStopRequested())
                    failLocked("Unable to connect");
                break;
            }
            connected = true;
            const std::string request =
                "GET " + remote + " HTTP/1.1\r\nHost: " + m_host + "\r\nConnection: close\r\n\r\n";
            lock.unlock();
            m_device->send(SERVER_ID, request.c_str(), 0, ESF_TEXT);
            lock.lock();
            continue;
        }
        // Woken early by failLocked, by OnEvent after a finished file, or by stopWorker; otherwise
        // every 100 ms to check the timeout.
        m_wake.wait_for(lock, std::chrono::milliseconds(100));
        // Any byte counts as a sign of life: a server that stops in the middle of a body is
        // as dead as one that never answers.
        if (m_requestPending && std::chrono::steady_clock::now() - m_lastActivity >
                                    std::chrono::milliseconds(m_noResponseMs)) {
            failLocked("No response from server");
            break;
        }
    }
    // After a normal end no connection is left to close, since OnEvent disconnected after the last
    // file.
    const bool cut = m_failed || self.isStopRequested();
    endFileLocked();
    m_requestPending = false;
    lock.unlock();
    if (cut && connected)
        m_device->disconnect();
    // Cleared last, after the lock is released, so start cannot reset the state while this routine
    // still uses it.
    m_busy = false;
}

bool CHTTPFileHandler::OnEvent(const SEvent& event) {
    if (event.type != event::EET_NETWORK || !m_device)
        return false;
    bool completed = false;
    {
        // Feeding under m_lock makes the parser's callbacks run with the lock held, which
        // onHeaderLocked and onBodyLocked rely on.
        Lock lock(m_lock);
        switch (event.network.kind) {
        case ENE_CONNECTED:
            m_gotResponse = true;
            m_lastActivity = std::chrono::steady_clock::now();
            break;
        case ENE_DATA: {
            // Bytes are dropped when no request is pending or after a failure, so a finished or
            // refused connection writes nothing more.
            if (!m_requestPending || m_failed || !m_parser || !event.network.data || event.network.value <= 0)
                break;
            m_gotResponse = true;
            m_lastActivity = std::chrono::steady_clock::now();
            const auto state = m_parser->feed(static_cast<const char*>(event.network.data),
                                              static_cast<size_t>(event.network.value));
            if (state == CHTTPResponseParser::EHS_FAILED) {
                failLocked("Unable to parse response"); // kept only if nothing more precise came first
            } else if (state == CHTTPResponseParser::EHS_DONE) {
                endFileLocked();
                m_current = m_current + 1;
                m_contentLength = 0;
                m_received = 0;
                // With no request pending, the woken worker begins the next entry.
                m_requestPending = false;
                completed = true;
            }
            break;
        }
        case ENE_CONNECTION_LOST:
            // A close after a completed file finds no pending request and is not a failure.
            if (m_requestPending && !m_failed)
                failLocked("Interrupted");
            break;
        default:
            break;
        }
    }
    if (completed) {
        // Only stops the line from here; the worker's next connect joins this reader.
        m_device->disconnect();
        m_wake.notify_all();
    }
    return true;
}

int CHTTPFileHandler::getTotalProgress() const {
    // Example: 3 of 4 files done gives 3 * 100 / 4 = 75.
    if (m_failed)
        return -1;
    Lock lock(m_lock);
    const int32_t done = m_current;
    if (m_files.empty() || done == 0)
        return 0;
    return static_cast<int>(std::min<int64_t>(100, int64_t(done) * 100 / static_cast<int64_t>(m_files.size())));
}

int CHTTPFileHandler::getFileProgress() const {
    if (m_failed)
        return -1;
    // The header's Content-Length comes first, then the expected size while a request is pending.
    // Example: 512 of 2048 bytes gives 25; with neither size known the result is 0.
    int64_t size = m_contentLength;
    if (size <= 0) {
        Lock lock(m_lock);
        size = m_requestPending ? m_expectedSize : 0;
    }
    if (size <= 0)
        return 0;
    return static_cast<int>(std::min<int64_t>(100, m_received * 100 / size));
}

stringc CHTTPFileHandler::getCurrentFile() const {
    Lock lock(m_lock);
    const size_t i = static_cast<size_t>(m_current.load());
    // An empty list also reports "Done", since index 0 is not below a size of 0.
    if (i >= m_files.size())
        return "Done";
    return m_files[i].remote;
}

stringw CHTTPFileHandler::getMessage() const {
    Lock lock(m_lock);
    return m_message;
}

} // namespace kiln::net
