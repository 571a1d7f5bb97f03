#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/CCriticalSection.h"
#include "core/IEventReceiver.h"

namespace kiln::net {

class INetworkDevice;

// The receiving side of a network device. Network threads call OnEvent; the main thread
// calls dispatch once per frame, which hands the queued events and packets to the abstract
// handlers and then sends what was queued for sending.
//
// Packets are double-buffered: network threads fill one buffer while the main thread
// delivers the other. Each buffer takes up to MAX_PACKETS packets and BUFFER_BYTES bytes per
// frame; anything beyond that is dropped, so a flood costs a bounded amount of memory.
//
// A device calls its receiver until it is disconnected: disconnect (or destroy) the device
// before destroying the receiver.
class IPacketEventReceiver : public event::IEventReceiver {
public:
    static constexpr int32_t BUFFER_BYTES = 65536;
    static constexpr int32_t MAX_PACKETS = 4096;
    // Lengths are stored in 16 bits, signed on the script side.
    static constexpr int32_t MAX_PACKET_LENGTH = 32767;

    IPacketEventReceiver();
    ~IPacketEventReceiver() override;

    // Network events only: data packets are buffered, other events queued (their text copied).
    bool OnEvent(const event::SEvent& event) override;

    virtual void handleNetworkEvent(const event::SEvent& event) = 0;
    // Copies the packet into the buffer being filled, or drops it when the buffer is full.
    // Returns whether it was kept.
    virtual bool queuePacket(const void* data, int32_t length, int32_t senderId);
    virtual void dispatch(INetworkDevice* device);
    virtual void onPacketData(const void* data, int32_t length, int32_t senderId) = 0;
    // Queues a copy for the next dispatch to send (packets shorter than 4 bytes are ignored).
    virtual void queueSend(const void* data, int32_t length, int32_t targetId);

private:
    struct SQueuedEvent {
        event::SEvent event;
        std::string narrow;   // owned copy of narrow text
        std::u16string wide;  // owned copy of wide text
        int textKind = 0;     // 0 none, 1 narrow, 2 wide
    };
    struct SPacketBuffer {
        std::unique_ptr<uint8_t[]> data;
        struct Entry {
            int32_t senderId;
            uint16_t length;
        };
        std::unique_ptr<Entry[]> entries;
        int32_t count = 0;
        int32_t fill = 0;
    };
    struct SOutgoing {
        std::vector<uint8_t> data;
        int32_t target;
    };

    core::CCriticalSection m_lock;
    std::vector<SQueuedEvent> m_events;
    std::vector<SOutgoing> m_outgoing;
    SPacketBuffer m_buffers[2];
    int m_filling = 0;
    int m_busy = 0; // dispatches in progress; a nested dispatch does nothing
};

} // namespace kiln::net
