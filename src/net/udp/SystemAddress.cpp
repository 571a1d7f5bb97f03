/*
 * Formats and parses "a.b.c.d|port" endpoints and resolves names to IPv4 hosts. resolveIPv4 hands
 * a name lookup to a detached thread and waits on a condition variable with a timeout, and the two
 * sides share their state through a shared pointer.
 */
#include "net/udp/SystemAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace kiln::net {

std::string SSystemAddress::toString() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u|%u", host >> 24, (host >> 16) & 255u, (host >> 8) & 255u, host & 255u,
                  static_cast<unsigned>(port));
    return buf;
}

bool SSystemAddress::fromString(const std::string& text, SSystemAddress& out) {
    const size_t bar = text.find('|');
    // With no bar, substr takes the whole text and the port stays 0.
    const std::string ip = text.substr(0, bar);
    in_addr a{};
    if (inet_pton(AF_INET, ip.c_str(), &a) != 1)
        return false;
    unsigned long port = 0;
    if (bar != std::string::npos) {
        const std::string p = text.substr(bar + 1);
        char* end = nullptr;
        port = std::strtoul(p.c_str(), &end, 10);
        // A bar with nothing after it, trailing characters, or a port above 65535 all fail, and
        // out is then left untouched.
        if (p.empty() || *end != 0 || port > 65535)
            return false;
    }
    out.host = ntohl(a.s_addr);
    out.port = static_cast<uint16_t>(port);
    return true;
}

bool resolveIPv4(const std::string& name, uint32_t& host, unsigned timeoutMs) {
    in_addr a{};
    if (inet_pton(AF_INET, name.c_str(), &a) == 1) {
        host = ntohl(a.s_addr);
        return true;
    }
    if (name.empty())
        return false;
    // The lookup thread may outlive this call; what it shares lives as long as either side.
    struct SLookup {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        bool ok = false;
        uint32_t host = 0;
    };
    // Shared, so whichever of the caller and the thread finishes last frees it, even after a
    // timeout.
    auto lookup = std::make_shared<SLookup>();
    try {
        std::thread([lookup, name] {
            addrinfo hints{};
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_DGRAM;
            addrinfo* res = nullptr;
            const bool ok = getaddrinfo(name.c_str(), nullptr, &hints, &res) == 0 && res;
            uint32_t h = 0;
            if (ok)
                h = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
            if (res)
                freeaddrinfo(res);
            std::lock_guard<std::mutex> g(lookup->lock);
            lookup->finished = true;
            lookup->ok = ok;
            lookup->host = h;
            lookup->done.notify_all();
        }).detach();
    } catch (...) {
        return false;
    }
    std::unique_lock<std::mutex> g(lookup->lock);
    // On timeout host is left unchanged; on a finished but failed lookup it is set to 0 below.
    if (!lookup->done.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return lookup->finished; }))
        return false;
    host = lookup->host;
    return lookup->ok;
}

} // namespace kiln::net
