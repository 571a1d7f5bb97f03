// The UDP peer's receive path on anything a stranger or a connected peer may send. The input
// is a list of records: a tag byte, a 16-bit length, then the bytes. Even tags are offline
// datagrams (their first byte is the id; the offline magic is put after it so the fuzzer goes
// past it), odd tags are payloads of a connected peer on channel (tag / 2) % 6, from one of
// four addresses. Whatever the peer queues is then taken apart the way the script library
// reads it. Every sender is 127.0.0.1, so answers go nowhere else.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/udp/CBitStream.h"
#include "net/udp/CNatPunchthroughClient.h"
#include "net/udp/CNatPunchthroughServer.h"
#include "net/udp/CUdpPeer.h"
#include "net/udp/UdpWire.h"

namespace {

struct SPeers {
    kiln::net::CUdpPeer peer;
    kiln::net::CNatPunchthroughClient nat;
    kiln::net::CNatPunchthroughServer facilitator;
    SPeers() {
        peer.setMaximumIncomingConnections(4);
        peer.startup(8, 0, "127.0.0.1", false);
        peer.attachPlugin(&nat);
        peer.attachPlugin(&facilitator);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SPeers* peers = new SPeers;
    kiln::net::CUdpPeer& peer = peers->peer;
    size_t at = 0;
    std::vector<uint8_t> datagram;
    while (at + 3 <= size) {
        const uint8_t tag = data[at];
        size_t n = (static_cast<size_t>(data[at + 1]) << 8) | data[at + 2];
        at += 3;
        if (n > size - at)
            n = size - at;
        const uint8_t* body = data + at;
        at += n;
        const kiln::net::SSystemAddress from{0x7F000001, static_cast<uint16_t>(9 + (tag >> 6))};
        if (tag % 2 == 0) {
            if (n == 0)
                continue;
            datagram.assign(kiln::net::wire::OFFLINE_HEADER, 0);
            datagram[0] = body[0];
            std::memcpy(datagram.data() + 1, kiln::net::wire::OFFLINE_MAGIC, sizeof kiln::net::wire::OFFLINE_MAGIC);
            datagram.insert(datagram.end(), body + 1, body + n);
            peer.feedDatagram(from, datagram.data(), datagram.size());
        } else {
            peer.feedPayload(from, static_cast<uint8_t>((tag / 2) % 6), body, n);
        }
    }
    while (auto p = peer.receive()) {
        if (p->data.empty())
            continue;
        const size_t skip = p->data[0] == 27 && p->data.size() >= 10 ? 10 : 1;
        kiln::net::CBitStream s(p->data.data() + skip, p->data.size() - skip);
        std::string text;
        std::u16string wide;
        uint64_t v;
        kiln::net::SSystemAddress a;
        s.readString(text);
        s.readWideString(wide);
        s.readSystemAddress(a);
        s.readUInt64(v);
    }
    return 0;
}
