/*
 * Runs one HTTP GET at a time. request resets the per-request state under m_lock and starts a
 * worker thread that connects and then polls every 50 ms for the idle timeout. OnEvent sends the
 * request line once connected and feeds received bytes to a fresh CHTTPResponseParser, whose sink
 * appends them to m_body. Every ending goes through finishLocked, which returns the state to idle
 * under the lock, and then through deliver, which reports it outside the lock.
 */
#include "net/CHTTPConnectionHandler.h"

#include "core/ILogger.h"

namespace kiln::net {

using core::CScopedLock;
using event::SEvent;

CHTTPConnectionHandler::~CHTTPConnectionHandler() {
    // Idle first: a connect the stop cuts short reports back, and that report must go nowhere.
    {
        CScopedLock lock(m_lock);
        m_results = nullptr;
        m_state = ES_IDLE;
    }
    if (m_worker) {
        m_worker->requestStop();
        m_wake.notify_all();
        m_worker.reset();
    }
    // The device's reader may still be on its way out of OnEvent; disconnecting joins it.
    if (m_device) {
        // Disconnects only once some request has run; a handler that never fetched anything has no
        // connection to end.
        if (m_everConnected)
            m_device->disconnect();
        m_device->drop();
    }
}

bool CHTTPConnectionHandler::attach(IBrindleDevice* device, event::IEventReceiver* results) {
    INetworkDevice* raw = getHTTPDevice(device);
    if (!raw)
        return false;
    attachDevice(raw, results);
    return true;
}

// The new device is grabbed before the old one is dropped, so attaching the device already held
// never releases its last reference in between.
void CHTTPConnectionHandler::attachDevice(INetworkDevice* device, event::IEventReceiver* results) {
    if (device)
        device->grab();
    if (m_device)
        m_device->drop();
    m_device = device;
    m_results = results;
}

// m_maxBody is read only when request builds the parser, so a new body limit applies from the next
// request; the idle timeout is read at every worker poll and applies at once.
void CHTTPConnectionHandler::setLimits(uint64_t maxBody, int idleTimeoutMs) {
    CScopedLock lock(m_lock);
    m_maxBody = maxBody;
    m_idleTimeoutMs = idleTimeoutMs;
}

int32_t CHTTPConnectionHandler::getState() const {
    CScopedLock lock(m_lock);
    return m_state;
}

bool CHTTPConnectionHandler::request(const stringc& path, const stringw& host, int32_t port) {
    {
        CScopedLock lock(m_lock);
        // m_busy is set together with the state, so isBusy, which reads it without the lock, turns
        // true at once.
        if (m_state != ES_IDLE || !m_device)
            return false;
        m_state = ES_CONNECTING;
        m_busy = true;
    }
    // The previous worker has nothing left to do once the state is idle; it ends promptly.
    if (m_worker) {
        m_worker->requestStop();
        m_wake.notify_all();
        m_worker.reset();
    }
    {
        CScopedLock lock(m_lock);
        m_body.clear();
        m_path = path;
        m_host = wideToNarrow(host);
        m_port = port;
        // The new generation makes a worker that still holds an older number return at its next
        // poll instead of timing out this request.
        ++m_generation;
        m_parser = std::make_unique<CHTTPResponseParser>(m_maxBody);
        m_parser->setSink([this](const char* data, size_t length) {
            m_body.append(data, length);
            return true;
        });
        // A status other than 200 stops the body; it is reported with its code.
        m_parser->setHeaderCallback([this] { return m_parser->getStatus() == 200; });
        // The idle clock starts here; ENE_CONNECTED and every data packet restart it.
        m_lastActivity = std::chrono::steady_clock::now();
        m_everConnected = true;
    }
    m_worker = std::make_unique<core::CThread>([this](core::CThread& self) { workerRoutine(self); });
    return true;
}

void CHTTPConnectionHandler::workerRoutine(core::CThread& self) {
    SNetworkSettings settings;
    uint64_t generation;
    {
        CScopedLock lock(m_lock);
        settings.hostAddress = narrowToWide(m_host);
        settings.port = m_port;
        generation = m_generation;
    }
    // Connected or unable to connect arrive as events on this thread, inside connect.
    m_device->connect(this, settings);

    // Watch for a server that stops sending: the reader would wait for it for ever.
    while (!self.isStopRequested()) {
        SResult result;
        {
            CScopedLock lock(m_lock);
            // Ends quietly once OnEvent has finished the request or a newer request has taken
            // over, since that ending is reported elsewhere.
            if (m_state == ES_IDLE || m_generation != generation)
                return;
            const auto idle = std::chrono::steady_clock::now() - m_lastActivity;
            // Example: with the default 15000 ms and the last packet at t = 0 s, the first poll
            // after t = 15 s fails the request, at most about 50 ms late.
            if (idle > std::chrono::milliseconds(m_idleTimeoutMs)) {
                trace("HTTP request timed out\n");
                result = finishLocked(ENE_HTTP_FAILED, 0, "Interrupted");
            }
        }
        if (result.kind) {
            deliver(result);
            return;
        }
        // The wait uses its own mutex, not m_lock; its 50 ms bound also covers a notify sent
        // before the wait began.
        std::unique_lock<std::mutex> wait(m_wakeLock);
        m_wake.wait_for(wait, std::chrono::milliseconds(50));
    }
}

// Caller holds m_lock. Clearing the state and m_busy lets a new request start as soon as the lock
// is released, which is why the result is delivered only afterwards.
CHTTPConnectionHandler::SResult CHTTPConnectionHandler::finishLocked(int32_t kind, int32_t code, const char* text) {
    m_state = ES_IDLE;
    m_busy = false;
    SResult r;
    r.kind = kind;
    r.code = code;
    r.text = text;
    return r;
}

void CHTTPConnectionHandler::deliver(const SResult& result) {
    // Once the state is idle another thread may start the next request, which clears the
    // body: the receiver gets a copy.
    std::string body;
    event::IEventReceiver* results;
    {
        CScopedLock lock(m_lock);
        results = m_results;
        if (result.kind == ENE_HTTP_BODY)
            body = m_body;
    }
    m_device->disconnect();
    m_wake.notify_all();
    if (!results)
        return;
    SEvent e(event::EET_NETWORK);
    e.network.kind = result.kind;
    if (result.kind == ENE_HTTP_BODY) {
        // For a body, value is its byte count and data points into the local copy, so it is valid
        // only during the receiver's OnEvent call.
        e.network.value = static_cast<int32_t>(body.size());
        e.network.data = body.c_str();
    } else {
        e.network.value = result.code;
        e.network.data = result.text;
    }
    results->OnEvent(e);
}

// Called from OnEvent with m_lock held. Each packet restarts the idle clock, so packets every 10 s
// keep a slow response alive under the 15000 ms default.
void CHTTPConnectionHandler::handleData(const char* data, size_t length, SResult& result) {
    trace("Receiving packet...\n");
    m_lastActivity = std::chrono::steady_clock::now();
    const CHTTPResponseParser::EState s = m_parser->feed(data, length);
    switch (s) {
    case CHTTPResponseParser::EHS_DONE:
        if (m_parser->getStatus() != 200) {
            trace("HTTP Error: %d\n", m_parser->getStatus());
            result = finishLocked(ENE_HTTP_FAILED, m_parser->getStatus(), "Error code");
        } else {
            result = finishLocked(ENE_HTTP_BODY, 0, nullptr);
        }
        return;
    case CHTTPResponseParser::EHS_FAILED:
        // A refused sink is reported with the parser's status code, like a completed non-200
        // response; any other parser error carries code 0.
        if (m_parser->getError() == CHTTPResponseParser::EHE_SINK_REFUSED) {
            trace("HTTP Error: %d\n", m_parser->getStatus());
            result = finishLocked(ENE_HTTP_FAILED, m_parser->getStatus(), "Error code");
        } else {
            // Not HTTP, or over a limit: there is no status to tell.
            trace("HTTP response refused (%d)\n", static_cast<int>(m_parser->getError()));
            result = finishLocked(ENE_HTTP_FAILED, 0, "Error code");
        }
        return;
    default:
        // Any other parser state becomes the handler's state, which getState reports.
        m_state = s;
        return;
    }
}

// Each case changes state under m_lock; any ending is delivered after the lock is released. Every
// network event is reported as handled.
bool CHTTPConnectionHandler::OnEvent(const SEvent& event) {
    if (event.type != event::EET_NETWORK)
        return false;
    SResult result;
    {
        CScopedLock lock(m_lock);
        switch (event.network.kind) {
        case ENE_CONNECTED: {
            // A late ENE_CONNECTED for a request that has already ended is ignored.
            if (m_state != ES_CONNECTING)
                break;
            m_state = ES_HEADER;
            m_lastActivity = std::chrono::steady_clock::now();
            // With Connection: close the server ends the connection after the response; the
            // ENE_CONNECTION_LOST that follows a delivered body finds the state idle and is
            // ignored.
            const std::string text = "GET " + m_path + " HTTP/1.1\r\n" + "Host: " + m_host + "\r\n" +
                                     "Accept: text/plain, text/html\r\n" + "Connection: close\r\n\r\n";
            m_device->send(SERVER_ID, text.c_str(), 0, ESF_TEXT);
            trace("Sending message...\n");
            break;
        }
        case ENE_UNABLE_TO_CONNECT:
            if (m_state != ES_IDLE)
                result = finishLocked(ENE_HTTP_FAILED, 0, "Unable to connect");
            break;
        case ENE_DATA:
            // Bytes may come before the connected event is handled; the parser takes them.
            if (m_state != ES_IDLE && event.network.data && event.network.value > 0)
                handleData(static_cast<const char*>(event.network.data), static_cast<size_t>(event.network.value),
                           result);
            break;
        case ENE_CONNECTION_LOST:
            if (m_state != ES_IDLE)
                result = finishLocked(ENE_HTTP_FAILED, 0, "Interrupted");
            break;
        case ENE_SERVER_FULL:
        case ENE_INCORRECT_VERSION:
            break;
        default:
            trace("Unhandled network event in CHTTPConnectionHandler.\n");
            break;
        }
    }
    if (result.kind)
        deliver(result);
    return true;
}

} // namespace kiln::net
