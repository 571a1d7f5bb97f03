#pragma once
// The script table `raknet` and the class `RaknetInstance`: UDP networking between Marrow
// instances (kiln::net::IUdpPeer over ENet). Scripts poll for packets; the peer's events
// arrive as packets too. Each instance keeps one bit stream, which is either the payload of
// the packet last received (for the read methods) or a packet being built (createPacket and
// the write methods).
#include <memory>

#include "net/udp/CBitStream.h"
#include "net/udp/IUdpPeer.h"
#include "script/LuaBinding.h"
#include "script/LuaLibraries.h"

namespace kiln::net {
class CNatPunchthroughClient;
}

namespace kiln::lua {

class CLuaRaknetInstance {
public:
    static const char className[];
    static const Lunar<CLuaRaknetInstance>::RegType methods[];

    explicit CLuaRaknetInstance(lua_State* L);
    ~CLuaRaknetInstance();

    int host(lua_State* L);
    int connect(lua_State* L);
    int getMyGuid(lua_State* L);
    int getAveragePing(lua_State* L);
    int nextPacket(lua_State* L);
    int releasePacket(lua_State* L);
    int getPacketSenderAddress(lua_State* L);
    int createPacket(lua_State* L);
    int send(lua_State* L);
    int broadcast(lua_State* L);
    int getPacketName(lua_State* L);
    int readBoolean(lua_State* L);
    int readByte(lua_State* L);
    int readShort(lua_State* L);
    int readInt(lua_State* L);
    int readFloat(lua_State* L);
    int readShortFloat(lua_State* L);
    int readString(lua_State* L);
    int readWideString(lua_State* L);
    int readSystemAddress(lua_State* L);
    int readTime(lua_State* L);
    int readGuid(lua_State* L);
    int writeBoolean(lua_State* L);
    int writeByte(lua_State* L);
    int writeShort(lua_State* L);
    int writeInt(lua_State* L);
    int writeFloat(lua_State* L);
    int writeShortFloat(lua_State* L);
    int writeString(lua_State* L);
    int writeWideString(lua_State* L);
    int writeSystemAddress(lua_State* L);
    int writeTime(lua_State* L);
    int writeGuid(lua_State* L);
    int attachToNatPunchthrough(lua_State* L);
    int openNat(lua_State* L);
    int setUnconnectedPingResponse(lua_State* L);
    int sendPing(lua_State* L);
    int getMyPort(lua_State* L);

    net::IUdpPeer* getPeer() const { return m_peer.get(); }

private:
    // Shuts the peer down (blockMs for the goodbyes) when it runs.
    void stop(unsigned blockMs);
    void dropPacket();
    // Starts the peer for outgoing traffic (4 connections, any free port) unless it runs;
    // the socket is bound to the loopback interface when the first partner is there.
    net::EStartupResult startForOutgoing(const std::string& partnerHost);

    bool m_started = false;
    std::unique_ptr<net::IUdpPeer> m_peer;
    std::unique_ptr<net::SUdpPacket> m_packet;
    std::unique_ptr<net::CBitStream> m_stream;
    bool m_streamIsPacket = false; // the stream holds the current packet's payload
    std::unique_ptr<net::CNatPunchthroughClient> m_nat;
};

// Registers `raknet` and `RaknetInstance`.
class CLuaRaknetLibrary : public ILuaLibrary {
public:
    explicit CLuaRaknetLibrary(lua_State* L);
};

} // namespace kiln::lua
