/*
 * Keeps the process-wide default facilitator host behind one mutex, so that any thread reads or
 * sets it whole.
 */
#include "net/udp/NatPunchthrough.h"

#include <mutex>

namespace kiln::net {

namespace {
std::mutex g_lock;
std::string& defaultServer() {
    static std::string server = "127.0.0.1";
    return server;
}
} // namespace

std::string getDefaultNatPunchthroughServer() {
    std::lock_guard<std::mutex> g(g_lock);
    return defaultServer();
}

void setDefaultNatPunchthroughServer(const std::string& host) {
    std::lock_guard<std::mutex> g(g_lock);
    // An empty host restores the loopback default.
    defaultServer() = host.empty() ? "127.0.0.1" : host;
}

} // namespace kiln::net
