#pragma once
// IPv4 endpoints as the UDP peer and scripts see them: text "a.b.c.d|port".
#include <cstdint>
#include <string>

namespace kiln::net {

struct SSystemAddress {
    uint32_t host = 0; // a.b.c.d as (a << 24) | (b << 16) | (c << 8) | d
    uint16_t port = 0;

    bool operator==(const SSystemAddress& o) const { return host == o.host && port == o.port; }
    bool operator!=(const SSystemAddress& o) const { return !(*this == o); }

    // "a.b.c.d|port".
    std::string toString() const;
    // Dotted IPv4 text, optionally followed by '|' and a port (0 when absent). Host names are
    // not looked up here.
    static bool fromString(const std::string& text, SSystemAddress& out);
    bool isLoopback() const { return (host >> 24) == 127; }
};

// Dotted text or a host name to an IPv4 address. A name lookup runs on a helper thread and is
// given up after timeoutMs, so a slow name server cannot hold the caller longer than that.
bool resolveIPv4(const std::string& name, uint32_t& host, unsigned timeoutMs);

} // namespace kiln::net
