/*
 * Client half of NAT punch-through, run as a plugin of a UDP peer. openNat asks a facilitator for
 * an introduction. The facilitator's connect-at-time order, handled in onMessage, creates a
 * session holding the other side's address and a shared nonce. update sends a punch every interval
 * until the session expires. onOffline matches arriving punches to a session and answers them. On
 * the first match it reports success and, on the initiating side only, opens a real connection.
 * Outcomes reach the user as packets pushed through the host.
 */
#include "net/udp/CNatPunchthroughClient.h"

#include <algorithm>

#include "net/udp/MessageIds.h"
#include "net/udp/UdpWire.h"

namespace kiln::net {

using namespace wire;

bool CNatPunchthroughClient::openNat(RakGuid target, const SSystemAddress& facilitator) {
    // m_host is copied once so the lambda uses the same host that was checked. The facilitator's
    // GUID is then looked up under the host's lock.
    IUdpPluginHost* host = m_host;
    if (!host)
        return false;
    bool ok = false;
    host->runLocked([&] {
        const RakGuid server = host->getPeer().getGuidAt(facilitator);
        if (server == UNASSIGNED_GUID)
            return;
        // Request layout: the id byte, then the 8-byte target GUID.
        uint8_t message[9];
        message[0] = ID_NAT_PUNCHTHROUGH_REQUEST;
        putU64(message + 1, target);
        ok = host->sendPluginMessage(server, NAT_PLUGIN_ID, message, sizeof message);
    });
    return ok;
}

void CNatPunchthroughClient::onDetach() {
    m_host = nullptr;
    m_sessions.clear();
}

void CNatPunchthroughClient::report(uint8_t id, RakGuid target, RakGuid sender, const SSystemAddress& address) {
    auto packet = std::make_unique<SUdpPacket>();
    packet->guid = sender;
    packet->address = address;
    // The report has the same 9-byte shape as the request, id and target GUID; the sender becomes
    // the packet's guid.
    packet->data.resize(9);
    packet->data[0] = id;
    putU64(packet->data.data() + 1, target);
    m_host->pushPacket(std::move(packet));
}

void CNatPunchthroughClient::onMessage(RakGuid from, const SSystemAddress& address, const uint8_t* data, size_t size) {
    // Every message this plugin handles starts with an id and a GUID, so anything shorter is
    // ignored.
    if (size < 9)
        return;
    const RakGuid other = getU64(data + 1);
    switch (data[0]) {
    case ID_NAT_TARGET_NOT_CONNECTED:
    case ID_NAT_ALREADY_IN_PROGRESS:
        // The facilitator's refusals go to the user with the facilitator as the sender.
        report(data[0], other, from, address);
        break;
    case ID_NAT_CONNECT_AT_TIME: {
        // Order layout after the id: other GUID at 1, host at 9, port at 13, nonce at 15,
        // initiator flag at 23, 24 bytes in all. Orders beyond MAX_SESSIONS are dropped.
        if (size < 9 + 6 + 8 + 1 || m_sessions.size() >= MAX_SESSIONS)
            return;
        SSession s;
        s.target = other;
        s.address.host = getU32(data + 9);
        s.address.port = getU16(data + 13);
        s.nonce = getU64(data + 15);
        s.initiator = data[23] != 0;
        s.nextSend = getRakTime();
        // The session lives for NAT_PUNCH_ATTEMPTS intervals from now. Because nextSend is now,
        // the first punch goes out on the next update.
        s.expires = s.nextSend + NAT_PUNCH_ATTEMPTS * NAT_PUNCH_INTERVAL_MS;
        if (s.address.port == 0 || s.target == UNASSIGNED_GUID)
            return;
        m_sessions.push_back(s);
        break;
    }
    default:
        break;
    }
}

void CNatPunchthroughClient::sendPunch(const SSession& s, uint8_t offlineId) {
    uint8_t body[16];
    // Punch body: our GUID, then the session nonce, 16 bytes.
    putU64(body, m_host->getPeer().getMyGuid());
    putU64(body + 8, s.nonce);
    m_host->sendOffline(s.address, offlineId, body, sizeof body);
}

bool CNatPunchthroughClient::onOffline(const SSystemAddress& from, uint8_t offlineId, const uint8_t* data,
                                       size_t size) {
    // Returning false passes ids this plugin does not own on to other plugins. A punch with a
    // short body is still swallowed.
    if (offlineId != OFF_NAT_PUNCH && offlineId != OFF_NAT_PUNCH_REPLY)
        return false;
    if (size < 16)
        return true;
    const RakGuid guid = getU64(data);
    const uint64_t nonce = getU64(data + 8);
    // Only the peer the facilitator named, from the host it named, with the session's nonce.
    auto it = std::find_if(m_sessions.begin(), m_sessions.end(), [&](const SSession& s) {
        // The port is not compared, because a NAT may show the sender at a port other than the one
        // the facilitator saw.
        return s.target == guid && s.nonce == nonce && s.address.host == from.host;
    });
    if (it == m_sessions.end())
        return true;
    // Every punch is answered, even after success, at the address it came from, so that the other
    // side can finish as well.
    if (offlineId == OFF_NAT_PUNCH) {
        SSession reply = *it;
        reply.address = from;
        sendPunch(reply, OFF_NAT_PUNCH_REPLY);
    }
    if (it->done)
        return true;
    // Behind a NAT the port that arrives is the one that works.
    it->address = from;
    it->done = true;
    report(ID_NAT_PUNCHTHROUGH_SUCCEEDED, it->target, it->target, from);
    // Only the initiating side connects, so the pair opens one connection rather than two: 12
    // attempts, 500 ms apart.
    if (it->initiator)
        m_host->getPeer().connectTo(from, 12, 500);
    return true;
}

void CNatPunchthroughClient::update(uint64_t now) {
    // Erasing leaves i where it is so the next session is not skipped. An unfinished session
    // punches at most once per NAT_PUNCH_INTERVAL_MS.
    for (size_t i = 0; i < m_sessions.size();) {
        SSession& s = m_sessions[i];
        if (now >= s.expires) {
            // A finished session stays until here only to answer the other side's punches.
            if (!s.done)
                report(ID_NAT_PUNCHTHROUGH_FAILED, s.target, s.target, s.address);
            m_sessions.erase(m_sessions.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (!s.done && now >= s.nextSend) {
            sendPunch(s, OFF_NAT_PUNCH);
            ++s.sent;
            s.nextSend = now + NAT_PUNCH_INTERVAL_MS;
        }
        ++i;
    }
}

} // namespace kiln::net
