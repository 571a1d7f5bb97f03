#pragma once
// Starts an HTTP server for a test as a child process on 127.0.0.1 (an ephemeral port) and
// stops it at the end: Python's own http.server over a folder, or one of the servers of
// tests/net/http_test_server.py. Waiting for the port is bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace httptest {

inline std::string serverScript() { return std::string(MARROW_SOURCE_DIR) + "/tests/net/http_test_server.py"; }

class CTestServer {
public:
    // Python's http.server serving `folder`.
    static CTestServer files(const std::string& folder) {
        return CTestServer({"python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", folder, "0"});
    }
    static CTestServer scripted() { return CTestServer({"python3", "-u", serverScript(), "scripted"}); }
    static CTestServer tls(const std::string& cert, const std::string& key, const std::string& folder) {
        return CTestServer({"python3", "-u", serverScript(), "tls", cert, key, folder});
    }

    explicit CTestServer(const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = out[0];
        readPort();
    }
    CTestServer(CTestServer&& o) noexcept : m_pid(o.m_pid), m_out(o.m_out), m_port(o.m_port) {
        o.m_pid = -1;
        o.m_out = -1;
    }
    ~CTestServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            close(m_out);
    }

    int port() const { return m_port; }

private:
    // "PORT n" from our servers, "Serving HTTP on 127.0.0.1 port n ..." from http.server.
    void readPort() {
        std::string text;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_pid > 0 && m_port == 0 && std::chrono::steady_clock::now() < until) {
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char buf[256];
            const ssize_t n = read(m_out, buf, sizeof(buf));
            if (n <= 0)
                break;
            text.append(buf, static_cast<size_t>(n));
            for (const char* key : {"PORT ", " port "}) {
                const size_t at = text.find(key);
                if (at != std::string::npos && text.find_first_not_of("0123456789", at + std::strlen(key)) != std::string::npos)
                    m_port = std::atoi(text.c_str() + at + std::strlen(key));
            }
        }
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_port = 0;
};

// A port on 127.0.0.1 that nobody listens on (bound, then released).
inline int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    socklen_t len = sizeof(sa);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}

// A port on 127.0.0.1 where connections are never completed, like a host behind a firewall
// that drops them: a listening socket that never accepts, its queue filled by connections of
// its own, so that the system drops further connection requests.
class CStalledListener {
public:
    CStalledListener() {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
        ::listen(m_listen, 0);
        socklen_t len = sizeof(sa);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &len);
        m_port = ntohs(sa.sin_port);
        for (int& fd : m_fillers) {
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
        }
        usleep(100000); // the fillers' handshakes settle
    }
    ~CStalledListener() {
        for (int fd : m_fillers)
            ::close(fd);
        ::close(m_listen);
    }
    CStalledListener(const CStalledListener&) = delete;
    CStalledListener& operator=(const CStalledListener&) = delete;
    int port() const { return m_port; }

private:
    int m_listen = -1;
    int m_fillers[3] = {-1, -1, -1};
    int m_port = 0;
};

inline std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i & 0xFF);
    return s;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

} // namespace httptest
