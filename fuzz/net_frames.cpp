// Frame processing of the game protocol on what a peer may send: frame headers of any size,
// truncated bodies, handshake messages, compressed frames (SimplePress, persistent table)
// that unpack to anything. The first byte picks the role (host with one unadmitted client,
// client of a host, raw text device) and how the rest is cut into received blocks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/CSocketNetworkDevice.h"
#include "net/CVariablePacket.h"
#include "net/IPacketEventReceiver.h"

namespace {

// Reads every delivered packet the way the script side does: a signature, then its values.
class CReadingReceiver : public kiln::net::IPacketEventReceiver {
public:
    void handleNetworkEvent(const kiln::event::SEvent& e) override {
        if (e.network.data && e.network.kind == kiln::net::ENE_CLIENT_CONNECTED)
            sink += static_cast<const char16_t*>(e.network.data)[0];
    }
    void onPacketData(const void* data, int32_t length, int32_t) override {
        kiln::net::CVariablePacketParser p(data, length);
        std::string signature, s;
        p.readString(signature);
        for (char c : signature) {
            switch (c) {
            case 'b': sink += p.readByte(); break;
            case 'i': sink += p.readInt(); break;
            case 'f': sink += static_cast<int>(p.readFloat()); break;
            case 's': p.readString(s); sink += s.size(); break;
            default: break;
            }
        }
        kiln::stringw w;
        p.readWideString(w);
        sink += w.size();
    }
    size_t sink = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const bool raw = (mode & 3) == 2;
    const bool asHost = (mode & 3) == 1 || (mode & 3) == 3;
    brindle::net::CSocketNetworkDevice device("fuzz", raw);
    CReadingReceiver receiver;
    kiln::net::SNetworkSettings settings;
    settings.playerName = u"p";
    settings.gameVersion = "v";
    settings.maxClients = 4;
    device.beginReplay(&receiver, settings, asHost);

    // Cut the rest into up to four blocks, as separate receives would; the decompressor's
    // table carries over between them.
    const uint8_t* rest = data + 1;
    size_t left = size - 1;
    const int pieces = 1 + ((mode >> 2) & 3);
    for (int i = 0; i < pieces && left > 0; ++i) {
        size_t take = i + 1 == pieces ? left : left / 2;
        if (take == 0)
            take = left;
        device.replay(rest, static_cast<int32_t>(take));
        receiver.dispatch(&device);
        rest += take;
        left -= take;
    }
    return 0;
}
