#pragma once
// The client side of NAT punch-through (see NatPunchthrough.h): asks the facilitator for a
// target, punches towards the address it names, and reports the outcome as packets
// (ID_NAT_PUNCHTHROUGH_SUCCEEDED / _FAILED, or the facilitator's refusals), each carrying the
// target GUID after the id.
#include <vector>

#include "net/udp/IUdpPeerPlugin.h"
#include "net/udp/NatPunchthrough.h"

namespace kiln::net {

class CNatPunchthroughClient : public IUdpPeerPlugin {
public:
    // At most this many sessions at once; further facilitator orders are ignored.
    static constexpr size_t MAX_SESSIONS = 16;

    // Sends the request through the connection with the facilitator at that address; false
    // when the client is not attached or that connection is not up.
    bool openNat(RakGuid target, const SSystemAddress& facilitator);

    uint8_t getPluginId() const override { return NAT_PLUGIN_ID; }
    void onAttach(IUdpPluginHost* host) override { m_host = host; }
    void onDetach() override;
    void onMessage(RakGuid from, const SSystemAddress& address, const uint8_t* data, size_t size) override;
    bool onOffline(const SSystemAddress& from, uint8_t offlineId, const uint8_t* data, size_t size) override;
    void update(uint64_t now) override;

private:
    struct SSession {
        RakGuid target;
        SSystemAddress address;
        uint64_t nonce;
        bool initiator;
        bool done = false;
        int sent = 0;
        uint64_t nextSend = 0;
        uint64_t expires = 0;
    };
    void sendPunch(const SSession& s, uint8_t offlineId);
    void report(uint8_t id, RakGuid target, RakGuid sender, const SSystemAddress& address);

    IUdpPluginHost* m_host = nullptr;
    std::vector<SSession> m_sessions;
};

} // namespace kiln::net
