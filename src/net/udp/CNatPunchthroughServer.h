#pragma once
// The facilitator side of NAT punch-through (see NatPunchthrough.h), attached to a hosting
// UDP peer: introduces two connected clients to each other.
#include <vector>

#include "net/udp/IUdpPeerPlugin.h"
#include "net/udp/NatPunchthrough.h"

namespace kiln::net {

class CNatPunchthroughServer : public IUdpPeerPlugin {
public:
    // Introductions under way at once; a request beyond them is answered as already in progress.
    static constexpr size_t MAX_INTRODUCTIONS = 1024;

    uint8_t getPluginId() const override { return NAT_PLUGIN_ID; }
    void onAttach(IUdpPluginHost* host) override { m_host = host; }
    void onDetach() override;
    void onMessage(RakGuid from, const SSystemAddress& address, const uint8_t* data, size_t size) override;
    bool onOffline(const SSystemAddress& from, uint8_t offlineId, const uint8_t* data, size_t size) override;
    void update(uint64_t now) override;

    // Introductions made so far.
    uint64_t getIntroductionCount() const { return m_introductions; }

private:
    struct SBusy {
        RakGuid a, b;
        uint64_t until;
    };
    bool isBusy(RakGuid guid) const;
    void answer(RakGuid to, uint8_t id, RakGuid target);

    IUdpPluginHost* m_host = nullptr;
    std::vector<SBusy> m_busy;
    uint64_t m_nonce = 0;
    uint64_t m_introductions = 0;
};

} // namespace kiln::net
