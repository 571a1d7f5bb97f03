#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/CCriticalSection.h"
#include "core/IEventReceiver.h"

namespace kiln::net {

class INetworkDevice;

// The receiving side of a network device. Network threads call OnEvent; the main thread
// calls dispatch once per frame, which hands the queued events and packets to the abstract
// handlers and then sends what was queued for sending.
//
// Packets wait in arrival order until the game takes them. One dispatch hands over at most
// MAX_PACKETS packets or BUFFER_BYTES bytes (a per-frame budget, so a burst cannot stall a
// frame); the rest waits for the next dispatch. Nothing is dropped: a sender whose waiting
// packets pass MAX_QUEUED_BYTES is refused instead (queuePacket answers false), and the device
// ends that connection with the lost-connection event.
//
// A device calls its receiver until it is disconnected: disconnect (or destroy) the device
// before destroying the receiver.
class IPacketEventReceiver : public event::IEventReceiver {
public:
    static constexpr int32_t BUFFER_BYTES = 65536;
    static constexpr int32_t MAX_PACKETS = 4096;
    // What one sender may have waiting, counted with a small overhead per packet.
    static constexpr size_t MAX_QUEUED_BYTES = 8u << 20;
    // Lengths are stored in 16 bits, signed on the script side.
    static constexpr int32_t MAX_PACKET_LENGTH = 32767;

    IPacketEventReceiver();
    ~IPacketEventReceiver() override;

    // Network events only: data packets are queued, other events queued (their text copied).
    bool OnEvent(const event::SEvent& event) override;
    virtual void handleNetworkEvent(const event::SEvent& event) = 0;
    // Copies the packet to the end of the queue. False when it was not kept: a bad length, or
    // the sender already has MAX_QUEUED_BYTES waiting.
    virtual bool queuePacket(const void* data, int32_t length, int32_t senderId);
    virtual void dispatch(INetworkDevice* device);
    virtual void onPacketData(const void* data, int32_t length, int32_t senderId) = 0;
    // Queues a copy for the next dispatch to send (packets shorter than 4 bytes are ignored).
    virtual void queueSend(const void* data, int32_t length, int32_t targetId);
    // Packets waiting for a dispatch.
    size_t getQueuedPacketCount();

private:
    struct SQueuedEvent {
        event::SEvent event;
        std::string narrow;   // owned copy of narrow text
        std::u16string wide;  // owned copy of wide text
        int textKind = 0;     // 0 none, 1 narrow, 2 wide
    };
    struct SQueuedPacket {
        int32_t senderId;
        std::vector<uint8_t> bytes;
    };
    struct SOutgoing {
        std::vector<uint8_t> data;
        int32_t target;
    };
    static size_t costOf(size_t length) { return length + 64; }

    core::CCriticalSection m_lock;
    std::vector<SQueuedEvent> m_events;
    std::vector<SOutgoing> m_outgoing;
    std::deque<SQueuedPacket> m_packets;
    std::unordered_map<int32_t, size_t> m_queuedBytes; // per sender
    int m_busy = 0; // dispatches in progress; a nested dispatch does nothing
};

} // namespace kiln::net
