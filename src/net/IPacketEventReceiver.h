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
// Everything waits in one queue per source (a client's id, or SERVER_ID for the host and the
// device's own events), in arrival order: a client's packets reach the game before the event
// of its departure, and its arrival before its packets. Dispatch serves the sources in turn,
// one packet each round, so a sender with a large backlog cannot hold back the others. One
// dispatch hands over at most MAX_PACKETS packets or BUFFER_BYTES bytes (a per-frame budget, so
// a burst cannot stall a frame); the rest waits for the next dispatch, which starts with the
// source whose turn it was.
//
// Nothing is dropped: a sender whose waiting packets pass MAX_QUEUED_BYTES is refused instead
// (queuePacket answers false), and the device ends that connection with the lost-connection
// event. All senders together keep at most MAX_TOTAL_QUEUED_BYTES waiting; past it only a
// sender with less than RESERVED_BYTES waiting is still taken, so players who send little are
// never the ones refused while others flood.
//
// A device calls its receiver until it is disconnected: disconnect (or destroy) the device
// before destroying the receiver.
class IPacketEventReceiver : public event::IEventReceiver {
public:
    static constexpr int32_t BUFFER_BYTES = 65536;
    static constexpr int32_t MAX_PACKETS = 4096;
    // What one sender may have waiting, counted with a small overhead per packet.
    static constexpr size_t MAX_QUEUED_BYTES = 8u << 20;
    // What all senders together may have waiting (see RESERVED_BYTES).
    static constexpr size_t MAX_TOTAL_QUEUED_BYTES = 24u << 20;
    // What each sender may still queue when the total is reached.
    static constexpr size_t RESERVED_BYTES = 256u << 10;
    // Lengths are stored in 16 bits, signed on the script side.
    static constexpr int32_t MAX_PACKET_LENGTH = 32767;

    IPacketEventReceiver();
    ~IPacketEventReceiver() override;

    // Network events only: data packets are queued, other events queued (their text copied).
    bool OnEvent(const event::SEvent& event) override;
    virtual void handleNetworkEvent(const event::SEvent& event) = 0;
    // Copies the packet to the end of its sender's queue. False when it was not kept: a bad
    // length, or the sender's or the total limit (see above).
    virtual bool queuePacket(const void* data, int32_t length, int32_t senderId);
    virtual void dispatch(INetworkDevice* device);
    virtual void onPacketData(const void* data, int32_t length, int32_t senderId) = 0;
    // Queues a copy for the next dispatch to send (packets shorter than 4 bytes are ignored).
    virtual void queueSend(const void* data, int32_t length, int32_t targetId);
    // Packets waiting for a dispatch.
    size_t getQueuedPacketCount();
    // Bytes waiting for a dispatch, counted as against the limits.
    size_t getQueuedBytes();

private:
    struct SQueuedEvent {
        event::SEvent event;
        std::string narrow;   // owned copy of narrow text
        std::u16string wide;  // owned copy of wide text
        int textKind = 0;     // 0 none, 1 narrow, 2 wide
    };
    struct SSource {
        int32_t id = 0;
        // Packets in arrival order; an empty one stands for the next of `events` (packets are
        // never empty), so that a source's events keep their place among its packets.
        std::deque<std::vector<uint8_t>> items;
        std::deque<SQueuedEvent> events;
        size_t queuedBytes = 0; // packets only, as counted by costOf
        bool inTurn = false;    // listed in m_turns
        bool departed = false;  // its departure is waiting: nothing more is taken from it
    };
    // What one dispatch hands over: a packet, or (index >= 0) one of m_takenEvents.
    struct STaken {
        int32_t source;
        int32_t event;
        std::vector<uint8_t> bytes;
    };
    struct SOutgoing {
        std::vector<uint8_t> data;
        int32_t target;
    };
    static size_t costOf(size_t length) { return length + 64; }
    // Above this many queues the empty ones are let go.
    static constexpr size_t PRUNE_SOURCES = 256;
    // The source an event belongs to: the client it names, else the device's own line.
    static int32_t sourceOf(const event::SEvent& event);
    // Under m_lock: the source with that id (made when new), and listing it for its turn.
    SSource& sourceLocked(int32_t id);
    void enterTurnLocked(SSource& source);

    core::CCriticalSection m_lock;
    std::vector<SOutgoing> m_outgoing;
    // Sources by id; a source lives as long as the receiver, or until its departure has been
    // handed over (ids of clients are not used twice).
    std::unordered_map<int32_t, SSource> m_sources;
    std::deque<SSource*> m_turns; // sources with something waiting, next one first
    SSource* m_lastSource = nullptr; // the one sourceLocked found last (nodes do not move)
    // Kept between dispatches so that their memory is reused.
    std::vector<STaken> m_taken;
    std::vector<SQueuedEvent> m_takenEvents;
    size_t m_totalBytes = 0;
    size_t m_packetCount = 0;
    int m_busy = 0; // dispatches in progress; a nested dispatch does nothing
};

} // namespace kiln::net
