// marrow-natserver: the NAT punch-through facilitator of the script library `raknet`. Clients
// connect to it (attachToNatPunchthrough) and ask it to introduce them to another client by
// GUID (openNat); it tells both sides the other's address as it sees it.
//
//   marrow-natserver [--port N] [--bind ADDRESS] [--max-clients N]
//
// Defaults: port 61111, every interface, 1024 clients. Prints "listening on port N" once the
// socket is open (port 0 picks a free one) and runs until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "net/udp/CNatPunchthroughServer.h"
#include "net/udp/IUdpPeer.h"
#include "net/udp/MessageIds.h"

namespace {

volatile std::sig_atomic_t g_quit = 0;

void onSignal(int) { g_quit = 1; }

int usage() {
    std::fprintf(stderr, "usage: marrow-natserver [--port N] [--bind ADDRESS] [--max-clients N]\n");
    return 2;
}

bool parseNumber(const char* text, long min, long max, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return *text && *end == 0 && out >= min && out <= max;
}

} // namespace

int main(int argc, char** argv) {
    long port = kiln::net::NAT_PUNCHTHROUGH_PORT;
    long maxClients = 1024;
    std::string bindAddress;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--port") && hasValue) {
            if (!parseNumber(argv[++i], 0, 65535, port))
                return usage();
        } else if (!std::strcmp(argv[i], "--bind") && hasValue) {
            bindAddress = argv[++i];
        } else if (!std::strcmp(argv[i], "--max-clients") && hasValue) {
            if (!parseNumber(argv[++i], 1, 4000, maxClients))
                return usage();
        } else {
            return usage();
        }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    auto peer = kiln::net::createUdpPeer();
    kiln::net::CNatPunchthroughServer server;
    peer->attachPlugin(&server);
    peer->setMaximumIncomingConnections(static_cast<unsigned>(maxClients));
    const auto started = peer->startup(static_cast<unsigned>(maxClients), static_cast<uint16_t>(port), bindAddress, false);
    if (started != kiln::net::RAKNET_STARTED) {
        std::fprintf(stderr, "marrow-natserver: cannot start: %s\n", kiln::net::getStartupResultName(started));
        return 1;
    }
    std::printf("listening on port %u\n", static_cast<unsigned>(peer->getBoundPort()));
    std::fflush(stdout);

    while (!g_quit) {
        // Connections come and go on the peer's own thread; their packets only need taking.
        bool any = false;
        while (auto packet = peer->receive()) {
            any = true;
            const int id = packet->data.empty() ? -1 : packet->data[0];
            if (id == kiln::net::ID_NEW_INCOMING_CONNECTION || id == kiln::net::ID_DISCONNECTION_NOTIFICATION ||
                id == kiln::net::ID_CONNECTION_LOST)
                std::printf("%s %s\n", kiln::net::getPacketName(id), packet->address.toString().c_str());
        }
        if (any)
            std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    peer->shutdown(200);
    peer->detachPlugin(&server);
    return 0;
}
