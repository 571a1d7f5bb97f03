/*
 * Facilitator half of NAT punch-through. On a request from a connected client, it checks that the
 * target is connected and that neither side is already in an introduction. It then sends each side
 * the other's address with a shared nonce and marks the pair busy. update clears a busy pair once
 * its time runs out, one second after the clients' own punching window ends.
 */
#include "net/udp/CNatPunchthroughServer.h"

#include <random>

#include "net/udp/MessageIds.h"
#include "net/udp/UdpWire.h"

namespace kiln::net {

using namespace wire;

void CNatPunchthroughServer::onDetach() {
    m_host = nullptr;
    m_busy.clear();
}

// A linear scan of the busy pairs, which MAX_INTRODUCTIONS bounds.
bool CNatPunchthroughServer::isBusy(RakGuid guid) const {
    for (const SBusy& b : m_busy)
        if (b.a == guid || b.b == guid)
            return true;
    return false;
}

// The answer has the request's shape: id, then the target GUID the client asked about.
void CNatPunchthroughServer::answer(RakGuid to, uint8_t id, RakGuid target) {
    uint8_t message[9];
    message[0] = id;
    putU64(message + 1, target);
    m_host->sendPluginMessage(to, NAT_PLUGIN_ID, message, sizeof message);
}

void CNatPunchthroughServer::onMessage(RakGuid from, const SSystemAddress& address, const uint8_t* data, size_t size) {
    if (size < 9 || data[0] != ID_NAT_PUNCHTHROUGH_REQUEST)
        return;
    const RakGuid target = getU64(data + 1);
    SSystemAddress targetAddress;
    // A request for oneself, or for a GUID with no ready connection, is answered as not connected.
    if (target == from || !m_host->getPeer().getAddressOf(target, targetAddress)) {
        answer(from, ID_NAT_TARGET_NOT_CONNECTED, target);
        return;
    }
    // The table being full is reported the same way as a busy party.
    if (isBusy(from) || isBusy(target) || m_busy.size() >= MAX_INTRODUCTIONS) {
        answer(from, ID_NAT_ALREADY_IN_PROGRESS, target);
        return;
    }
    // The nonce is seeded once from random_device and then advanced by a fixed step on each
    // introduction, so successive pairs get different nonces.
    if (m_nonce == 0) {
        std::random_device rd;
        m_nonce = (static_cast<uint64_t>(rd()) << 32) ^ rd();
    }
    const uint64_t nonce = (m_nonce += 0x9E3779B97F4A7C15ull);
    auto order = [&](RakGuid to, RakGuid other, const SSystemAddress& otherAddress, bool initiator) {
        uint8_t message[24];
        message[0] = ID_NAT_CONNECT_AT_TIME;
        putU64(message + 1, other);
        putU32(message + 9, otherAddress.host);
        putU16(message + 13, otherAddress.port);
        putU64(message + 15, nonce);
        message[23] = initiator ? 1 : 0;
        m_host->sendPluginMessage(to, NAT_PLUGIN_ID, message, sizeof message);
    };
    // The target is told first and is not the initiator. The requester, told second, is the one
    // that connects once a punch gets through. Each side receives the address this peer sees for
    // the other.
    order(target, from, address, false);
    order(from, target, targetAddress, true);
    // The pair stays busy until both sides' sessions have expired, plus one second.
    m_busy.push_back({from, target, getRakTime() + NAT_PUNCH_ATTEMPTS * NAT_PUNCH_INTERVAL_MS + 1000});
    ++m_introductions;
}

// The facilitator consumes no offline ids, so the host offers them to the other plugins.
bool CNatPunchthroughServer::onOffline(const SSystemAddress&, uint8_t, const uint8_t*, size_t) { return false; }

void CNatPunchthroughServer::update(uint64_t now) {
    // Erasing leaves i in place so that the next pair is still checked.
    for (size_t i = 0; i < m_busy.size();) {
        if (now >= m_busy[i].until)
            m_busy.erase(m_busy.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

} // namespace kiln::net
