// The HTTP connection and file handlers over a real raw device against real servers on
// 127.0.0.1: Python's http.server for plain files and the scripted server of
// http_test_server.py for chunked bodies, error statuses, cut-off and hostile responses.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "io/IFileSystem.h"
#include "io/TempDir.h"
#include "net/CHTTPConnectionHandler.h"
#include "net/CHTTPFileHandler.h"
#include "net/CSocketNetworkDevice.h"
#include "net/HttpTestServer.h"

namespace {

using namespace std::chrono_literals;
using httptest::CTestServer;
using kiln::net::CHTTPConnectionHandler;
using kiln::net::CHTTPFileHandler;

// Records the result events of a connection handler.
class CResults : public kiln::event::IEventReceiver {
public:
    // kind stays -1 until an event fills it. value is the body length for body events and the
    // failure code otherwise. data holds the body bytes or the failure text.
    struct SResult {
        int32_t kind = -1;
        int32_t value = 0;
        std::string data;
    };

    // Body events carry raw bytes counted by value, so they are copied by length to keep zero
    // bytes. Other events carry a NUL-terminated text. The result is stored and waiters are woken
    // while the lock is held.
    bool OnEvent(const kiln::event::SEvent& e) override {
        std::lock_guard<std::mutex> lock(m_lock);
        SResult r;
        r.kind = e.network.kind;
        r.value = e.network.value;
        if (e.network.data)
            r.data = r.kind == kiln::net::ENE_HTTP_BODY
                         ? std::string(static_cast<const char*>(e.network.data), static_cast<size_t>(e.network.value))
                         : std::string(static_cast<const char*>(e.network.data));
        m_results.push_back(r);
        m_cv.notify_all();
        return true;
    }

    // The first result, waiting up to `limit` for it.
    bool wait(SResult& out, std::chrono::milliseconds limit = 20000ms) {
        std::unique_lock<std::mutex> lock(m_lock);
        // The predicate form ignores spurious wakeups. On timeout it returns false and leaves out
        // untouched. Only the first result is copied; later ones stay visible through count().
        if (!m_cv.wait_for(lock, limit, [&] { return !m_results.empty(); }))
            return false;
        out = m_results.front();
        return true;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_results.size();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<SResult> m_results;
};

// Polls every 10 ms until the handler is idle or the limit passes. It returns the final state, so
// a handler still busy at the deadline gives false.
bool waitIdle(CHTTPFileHandler& h, std::chrono::milliseconds limit = 20000ms) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (h.isBusy() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    return !h.isBusy();
}

// One scripted server is started once and shared by the whole suite. Each test gets its own device
// and file system, and TearDown drops both.
class HTTPHandlers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new CTestServer(CTestServer::scripted()); }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override {
        // A port of 0 or below means the server never started, and every test here needs it.
        ASSERT_GT(s_server->port(), 0) << "the scripted server did not start";
        device = brindle::net::createNetworkDevice("HTTPPrimDev", 1);
        fs = kiln::io::createFileSystem();
    }
    void TearDown() override {
        device->drop();
        fs->drop();
    }

    // Downloads one file with a fresh handler (waiting until it ends); its failure message,
    // "" when it arrived.
    std::string downloadOne(const std::string& remote, const std::string& local, int port, int64_t expected = -1,
                            bool withDevice = true) {
        // A fresh handler per call, so no state carries over between downloads. The 1500 ms
        // no-response time-out keeps the silent-server cases short. "not started" and "still busy"
        // are kept apart from the handler's own messages.
        CHTTPFileHandler h;
        if (withDevice)
            h.attachDevice(device, fs);
        h.setNoResponseTimeout(1500);
        h.addFile(remote, local, expected);
        if (!h.start("127.0.0.1", port))
            return "not started";
        if (!waitIdle(h))
            return "still busy";
        if (!h.hasFailed())
            return "";
        // A failed download must report both progress values as -1.
        EXPECT_EQ(h.getTotalProgress(), -1);
        EXPECT_EQ(h.getFileProgress(), -1);
        return kiln::wideToNarrow(h.getMessage());
    }

    static CTestServer* s_server;
    kiln::net::INetworkDevice* device = nullptr;
    kiln::io::IFileSystem* fs = nullptr;
};
CTestServer* HTTPHandlers::s_server = nullptr;

// ---- connection handler --------------------------------------------------------------------

struct SRequestCase {
    const char* path;
    int32_t kind;         // 9 body, 10 failure
    int32_t code;         // failure code
    const char* text;     // failure text
    std::string body;     // expected body for kind 9
};

// Each case gets fresh results and a fresh handler, so the single result comes from that request
// alone. Afterwards the handler must be idle with state 0. The 50 ms pause gives any stray second
// event time to arrive before count is checked.
TEST_F(HTTPHandlers, ConnectionHandlerReportsBodiesAndFailures) {
    const std::vector<SRequestCase> cases = {
        {"/ok/70000", 9, 0, "", httptest::pattern(70000)},
        {"/binary", 9, 0, "", httptest::pattern(256)}, // zero bytes are kept
        {"/chunked", 9, 0, "", "Hello, chunked world!"},
        {"/split", 9, 0, "", "split"}, // header arrives a byte at a time
        {"/slow/2", 9, 0, "", "ss"},
        {"/status/404", 10, 404, "Error code", ""},
        {"/status/500", 10, 500, "Error code", ""},
        {"/cut", 10, 0, "Interrupted", ""},
        {"/garbage", 10, 0, "Error code", ""},
        {"/bigheader", 10, 0, "Error code", ""},
        {"/hugechunk", 10, 0, "Error code", ""},
        {"/cl-negative", 10, 0, "Error code", ""},
        {"/cl-huge", 10, 0, "Error code", ""},
        {"/endless", 10, 0, "Error code", ""},       // over the body limit
        {"/endless-fixed", 10, 0, "Error code", ""}, // Content-Length over the limit
        {"/silent", 10, 0, "Interrupted", ""},       // no byte within the idle time-out
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CResults results;
        CHTTPConnectionHandler handler;
        handler.attachDevice(device, &results);
        // These are the limits that the endless, endless-fixed and silent cases run into.
        handler.setLimits(1024 * 1024, 1500);
        ASSERT_TRUE(handler.request(c.path, u"127.0.0.1", s_server->port()));
        CResults::SResult r;
        ASSERT_TRUE(results.wait(r));
        EXPECT_EQ(r.kind, c.kind);
        if (c.kind == 9) {
            EXPECT_EQ(r.value, static_cast<int32_t>(c.body.size()));
            // The comparison goes through EXPECT_TRUE so a mismatched 70000-byte body is not
            // printed; only its size is.
            EXPECT_TRUE(r.data == c.body) << "body differs, " << r.data.size() << " bytes";
        } else {
            EXPECT_EQ(r.value, c.code);
            EXPECT_EQ(r.data, c.text);
        }
        EXPECT_FALSE(handler.isBusy());
        EXPECT_EQ(handler.getState(), 0);
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(results.count(), 1u) << "exactly one result per request";
    }
}

TEST_F(HTTPHandlers, ConnectionHandlerUnableToConnectAndOneRequestAtATime) {
    CResults results;
    CHTTPConnectionHandler handler;
    handler.attachDevice(device, &results);
    // A closed port gives kind 10 with code 0 and "Unable to connect".
    ASSERT_TRUE(handler.request("/", u"127.0.0.1", httptest::closedPort()));
    CResults::SResult r;
    ASSERT_TRUE(results.wait(r));
    EXPECT_EQ(r.kind, 10);
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.data, "Unable to connect");

    // A silent server: request returns at once and a second request is refused meanwhile.
    CResults slow;
    CHTTPConnectionHandler busy;
    busy.attachDevice(device, &slow);
    busy.setLimits(1024, 800);
    ASSERT_TRUE(busy.request("/silent", u"127.0.0.1", s_server->port()));
    EXPECT_TRUE(busy.isBusy());
    // The second request is refused while the first is still waiting on the silent server.
    EXPECT_FALSE(busy.request("/ok/1", u"127.0.0.1", s_server->port()));
    ASSERT_TRUE(slow.wait(r));
    EXPECT_EQ(r.data, "Interrupted");
    // Reusable afterwards.
    CResults again;
    // Attaching a new receiver after the interrupted result lets the same handler run a new
    // request; "/ok/3" yields 3 bytes.
    busy.attachDevice(device, &again);
    ASSERT_TRUE(busy.request("/ok/3", u"127.0.0.1", s_server->port()));
    ASSERT_TRUE(again.wait(r));
    EXPECT_EQ(r.kind, 9);
    EXPECT_EQ(r.value, 3);
}

TEST_F(HTTPHandlers, ConnectionHandlerDestroyedMidRequestReportsNothing) {
    CResults results;
    {
        CHTTPConnectionHandler handler;
        handler.attachDevice(device, &results);
        ASSERT_TRUE(handler.request("/silent", u"127.0.0.1", s_server->port()));
        std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(100ms);
    CResults::SResult r;
    // The 1 ms wait only checks whether an event already arrived during the 200 ms of sleeps.
    EXPECT_FALSE(results.wait(r, 1ms)) << r.kind << " " << r.value << " " << r.data;
}

// ---- file handler --------------------------------------------------------------------------

TEST_F(HTTPHandlers, FileHandlerDownloadsEveryListedFileFromHttpServer) {
    marrow::test::TempDir served, local;
    std::filesystem::create_directories(served / "sub dir");
    // 300000 pattern bytes plus 1000 zero bytes make 301000, which checks binary content and a
    // trailing run of zeros.
    const std::string big = httptest::pattern(300000) + std::string(1000, '\0');
    httptest::writeFile(served / "big.bin", big);
    httptest::writeFile(served / "sub dir/with space.txt", "spaced");
    httptest::writeFile(served / "empty.txt", "");
    CTestServer server = CTestServer::files(served.path());
    ASSERT_GT(server.port(), 0);

    CHTTPFileHandler h;
    h.attachDevice(device, fs);
    // With an empty list the current file already reads "Done".
    EXPECT_EQ(h.getCurrentFile(), "Done"); // nothing listed
    h.addFile("/big.bin", local / "big.bin");
    h.addFile("/sub dir/with space.txt", local / "with space.txt");
    h.addFile("/empty.txt", local / "empty.txt");
    // Before start, progress is 0 and the current file is the first one listed.
    EXPECT_EQ(h.getTotalProgress(), 0);
    EXPECT_EQ(h.getCurrentFile(), "/big.bin");
    ASSERT_TRUE(h.start("127.0.0.1", server.port()));
    ASSERT_TRUE(waitIdle(h));
    EXPECT_FALSE(h.hasFailed()) << kiln::wideToNarrow(h.getMessage());
    EXPECT_EQ(h.getTotalProgress(), 100);
    EXPECT_EQ(h.getCurrentFile(), "Done");
    EXPECT_TRUE(httptest::readFile(local / "big.bin") == big);
    EXPECT_EQ(httptest::readFile(local / "with space.txt"), "spaced");
    EXPECT_TRUE(std::filesystem::exists(local / "empty.txt"));
    EXPECT_EQ(std::filesystem::file_size(local / "empty.txt"), 0u);

    // A second start downloads the list again, truncating what is there.
    httptest::writeFile(local / "big.bin", std::string(400000, 'x'));
    ASSERT_TRUE(h.start("127.0.0.1", server.port()));
    ASSERT_TRUE(waitIdle(h));
    EXPECT_TRUE(httptest::readFile(local / "big.bin") == big);
}

struct SFileCase {
    const char* path;
    int64_t expectedSize;
    const char* message; // "" for success
    std::string content; // for success
};

// Each case writes into its own temporary folder, so no case sees another's output.
TEST_F(HTTPHandlers, FileHandlerEndsEveryBadDownloadWithItsMessage) {
    const std::vector<SFileCase> cases = {
        {"/chunked", -1, "", "Hello, chunked world!"},
        {"/split", -1, "", "split"},
        {"/binary", 256, "", httptest::pattern(256)},
        {"/html", -1, "Unable to parse response", ""},
        {"/status/404", -1, "Error code 404", ""},
        // The status is told before the size: an error page longer than the file listed.
        {"/status/404", 5, "Error code 404", ""},
        {"/status/500", 0, "Error code 500", ""},
        {"/cut", -1, "Interrupted", ""},
        {"/garbage", -1, "Unable to parse response", ""},
        {"/bigheader", -1, "Unable to parse response", ""},
        {"/hugechunk", 5000, "Unable to parse response", ""},
        {"/cl-negative", -1, "Unable to parse response", ""},
        {"/cl-huge", -1, "Unable to parse response", ""},
        {"/endless", 100000, "Unable to parse response", ""},       // more than the list said
        {"/endless-fixed", 100000, "Unable to parse response", ""}, // Content-Length above it
        {"/silent", -1, "No response from server", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        marrow::test::TempDir local;
        EXPECT_EQ(downloadOne(c.path, local / "out", s_server->port(), c.expectedSize), c.message);
        if (*c.message == 0) {
            EXPECT_TRUE(httptest::readFile(local / "out") == c.content);
        } else if (c.expectedSize >= 0 && std::filesystem::exists(local / "out")) {
            EXPECT_LE(static_cast<int64_t>(std::filesystem::file_size(local / "out")), c.expectedSize);
        }
    }
}

TEST_F(HTTPHandlers, FileHandlerFailsWithoutServerOrDeviceAndCanBeStopped) {
    marrow::test::TempDir local;
    EXPECT_EQ(downloadOne("/x", local / "x", httptest::closedPort()), "Unable to connect");
    // Without attachDevice the handler still starts and then fails with "No network device".
    EXPECT_EQ(downloadOne("/x", local / "x", s_server->port(), -1, false), "No network device");
    {
        // A slow server: progress is readable meanwhile and closeConnection ends it.
        CHTTPFileHandler h;
        h.attachDevice(device, fs);
        // 30 bytes are listed for "/slow/30", so file progress can be read part-way.
        h.addFile("/slow/30", local / "slow", 30);
        ASSERT_TRUE(h.start("127.0.0.1", s_server->port()));
        EXPECT_FALSE(h.start("127.0.0.1", s_server->port())) << "one download at a time";
        const auto until = std::chrono::steady_clock::now() + 10s;
        // Waits up to 10 s for the first progress above 0. The checks that follow expect a value
        // strictly between 0 and 100.
        while (h.getFileProgress() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
        EXPECT_GT(h.getFileProgress(), 0);
        EXPECT_LT(h.getFileProgress(), 100);
        // closeConnection is checked to leave the handler idle, failed and "Interrupted" as soon
        // as it returns.
        h.closeConnection();
        EXPECT_FALSE(h.isBusy());
        EXPECT_TRUE(h.hasFailed());
        EXPECT_EQ(kiln::wideToNarrow(h.getMessage()), "Interrupted");
    }
}

// A listener whose accept queue is full drops new handshakes: connect would wait for minutes.
TEST_F(HTTPHandlers, AServerThatNeverAcceptsEndsAsUnableToConnect) {
    httptest::CStalledListener stalled;
    // The concrete device type is needed to shorten the connect time-out to 400 ms against a
    // listener that never accepts.
    dynamic_cast<brindle::net::CSocketNetworkDevice*>(device)->setConnectTimeout(400);
    marrow::test::TempDir local;
    EXPECT_EQ(downloadOne("/x", local / "x", stalled.port()), "Unable to connect");
}

// Stopping a handler never waits for a connection the server does not answer (the device's
// connect gives up after 10 s by default): closeConnection, a destroyed file handler and a
// destroyed list request all return at once.
TEST_F(HTTPHandlers, StoppingDuringAConnectThatIsNeverAnsweredDoesNotWait) {
    httptest::CStalledListener stalled;
    marrow::test::TempDir local;
    using Clock = std::chrono::steady_clock;
    // 1000 ms is well below the device's default 10 s connect limit, so any wait on the connect
    // would exceed it.
    const auto bound = 1000ms;
    {
        CHTTPFileHandler h;
        h.attachDevice(device, fs);
        h.addFile("/x", local / "x");
        ASSERT_TRUE(h.start("127.0.0.1", stalled.port()));
        // The 300 ms pause makes sure the connect is under way before stopping.
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(h.isBusy());
        const auto t0 = Clock::now();
        h.closeConnection();
        EXPECT_LT(Clock::now() - t0, bound) << "closeConnection waited for the connect";
        EXPECT_FALSE(h.isBusy());
        EXPECT_EQ(kiln::wideToNarrow(h.getMessage()), "Interrupted");
    }
    auto t0 = Clock::now();
    {
        auto h = std::make_unique<CHTTPFileHandler>();
        h->attachDevice(device, fs);
        h->addFile("/x", local / "x");
        ASSERT_TRUE(h->start("127.0.0.1", stalled.port()));
        std::this_thread::sleep_for(300ms);
        // t0 is taken just before the scope closes, so the measured time covers only the
        // destructor.
        t0 = Clock::now();
    }
    EXPECT_LT(Clock::now() - t0, bound) << "the file handler's destructor waited for the connect";
    CResults results;
    {
        CHTTPConnectionHandler handler;
        handler.attachDevice(device, &results);
        ASSERT_TRUE(handler.request("/list.txt", u"127.0.0.1", stalled.port()));
        std::this_thread::sleep_for(300ms);
        t0 = Clock::now();
    }
    EXPECT_LT(Clock::now() - t0, bound) << "the list request's destructor waited for the connect";
    CResults::SResult r;
    // After destruction, no event may arrive within 100 ms.
    EXPECT_FALSE(results.wait(r, 100ms)) << "a destroyed handler reported " << r.kind << " " << r.data;
}

TEST_F(HTTPHandlers, FileHandlerSendsAWellFormedRequest) {
    marrow::test::TempDir local;
    // '?' of a file name is escaped; the scripted server then answers 404 for the path.
    EXPECT_EQ(downloadOne("/lf-request?x", local / "req", s_server->port()), "Error code 404");
    // "/lf-request" sends back the request the server received as the file body. The expected text
    // is the exact request line, Host and Connection: close headers, each ended by CRLF, with a
    // blank line after.
    EXPECT_EQ(downloadOne("/lf-request", local / "req", s_server->port()), "");
    EXPECT_EQ(httptest::readFile(local / "req"),
              "GET /lf-request HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

} // namespace
