#include "net/IPacketEventReceiver.h"

#include <cstring>

#include "net/INetworkDevice.h"

namespace kiln::net {

IPacketEventReceiver::IPacketEventReceiver() = default;

IPacketEventReceiver::~IPacketEventReceiver() = default;

int32_t IPacketEventReceiver::sourceOf(const event::SEvent& event) {
    switch (event.network.kind) {
    case ENE_CLIENT_CONNECTED:
    case ENE_CLIENT_DISCONNECTED:
        return event.network.id;
    default:
        return SERVER_ID;
    }
}

IPacketEventReceiver::SSource& IPacketEventReceiver::sourceLocked(int32_t id) {
    // Packets come in runs from one sender: the last source found is asked first.
    if (m_lastSource && m_lastSource->id == id)
        return *m_lastSource;
    SSource& source = m_sources[id];
    source.id = id;
    m_lastSource = &source;
    return source;
}

void IPacketEventReceiver::enterTurnLocked(SSource& source) {
    if (!source.inTurn) {
        source.inTurn = true;
        m_turns.push_back(&source);
    }
}

bool IPacketEventReceiver::OnEvent(const event::SEvent& event) {
    if (event.type != event::EET_NETWORK)
        return false;
    if (event.network.kind == ENE_DATA) {
        queuePacket(event.network.data, event.network.value, event.network.id);
        return true;
    }
    SQueuedEvent queued;
    queued.event = event;
    if (event.network.data) {
        if (event.network.kind == ENE_CLIENT_CONNECTED) {
            queued.wide = static_cast<const char16_t*>(event.network.data);
            queued.textKind = 2;
        } else {
            queued.narrow = static_cast<const char*>(event.network.data);
            queued.textKind = 1;
        }
        queued.event.network.data = nullptr; // re-pointed at the owned copy on delivery
    }
    core::CScopedLock lock(m_lock);
    SSource& source = sourceLocked(sourceOf(event));
    if (event.network.kind == ENE_CLIENT_DISCONNECTED && source.id != SERVER_ID)
        source.departed = true;
    source.events.push_back(std::move(queued));
    source.items.emplace_back(); // its place among the packets
    enterTurnLocked(source);
    return true;
}

bool IPacketEventReceiver::queuePacket(const void* data, int32_t length, int32_t senderId) {
    if (!data || length <= 0 || length > MAX_PACKET_LENGTH)
        return false;
    const size_t cost = costOf(static_cast<size_t>(length));
    core::CScopedLock lock(m_lock);
    SSource& source = sourceLocked(senderId);
    // Nothing of a client comes after its departure.
    if (source.departed)
        return false;
    if (source.queuedBytes + cost > MAX_QUEUED_BYTES)
        return false;
    if (m_totalBytes + cost > MAX_TOTAL_QUEUED_BYTES && source.queuedBytes + cost > RESERVED_BYTES)
        return false;
    source.queuedBytes += cost;
    m_totalBytes += cost;
    ++m_packetCount;
    const auto* bytes = static_cast<const uint8_t*>(data);
    source.items.emplace_back(bytes, bytes + length);
    enterTurnLocked(source);
    return true;
}

size_t IPacketEventReceiver::getQueuedPacketCount() {
    core::CScopedLock lock(m_lock);
    return m_packetCount;
}

size_t IPacketEventReceiver::getQueuedBytes() {
    core::CScopedLock lock(m_lock);
    return m_totalBytes;
}

void IPacketEventReceiver::dispatch(INetworkDevice* device) {
    // Only the hand-over happens under the lock. Handlers run without it: a handler that
    // disconnects the device waits for the device's reader threads, and those may be waiting
    // for this lock to queue a packet.
    std::vector<STaken> taken;
    std::vector<SQueuedEvent> takenEvents;
    std::vector<SOutgoing> outgoing;
    {
        core::CScopedLock lock(m_lock);
        if (m_busy)
            return;
        ++m_busy;
        taken.swap(m_taken);
        takenEvents.swap(m_takenEvents);
        // This frame's share, one item per source in turn; the first packet always goes,
        // whatever its size. Events cost nothing but keep their place behind the packets
        // before them.
        int32_t bytes = 0;
        int32_t packets = 0;
        bool anyDeparted = false;
        while (!m_turns.empty()) {
            SSource* source = m_turns.front();
            std::vector<uint8_t>& head = source->items.front();
            if (head.empty()) {
                takenEvents.push_back(std::move(source->events.front()));
                source->events.pop_front();
                taken.push_back({source->id, static_cast<int32_t>(takenEvents.size() - 1), {}});
                anyDeparted = anyDeparted || source->departed;
            } else {
                const int32_t length = static_cast<int32_t>(head.size());
                if (packets == MAX_PACKETS || (packets > 0 && bytes + length > BUFFER_BYTES))
                    break; // this source goes first next time
                bytes += length;
                ++packets;
                const size_t cost = costOf(static_cast<size_t>(length));
                source->queuedBytes -= cost;
                m_totalBytes -= cost;
                --m_packetCount;
                taken.push_back({source->id, -1, std::move(head)});
            }
            source->items.pop_front();
            if (source->items.empty()) {
                source->inTurn = false;
                m_turns.pop_front();
            } else if (m_turns.size() > 1) {
                m_turns.pop_front();
                m_turns.push_back(source);
            }
        }
        // A client's id is not used again: its queue goes once its departure is handed over.
        // Queues of clients that left without one (kicked) go when they add up; an empty queue
        // holds nothing a new one would not have.
        const bool prune = m_sources.size() > PRUNE_SOURCES;
        if (anyDeparted || prune) {
            for (auto it = m_sources.begin(); it != m_sources.end();) {
                if (!it->second.inTurn && (it->second.departed || prune)) {
                    if (m_lastSource == &it->second)
                        m_lastSource = nullptr;
                    it = m_sources.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    for (STaken& t : taken) {
        if (t.event >= 0) {
            SQueuedEvent& q = takenEvents[static_cast<size_t>(t.event)];
            if (q.textKind == 1)
                q.event.network.data = q.narrow.c_str();
            else if (q.textKind == 2)
                q.event.network.data = q.wide.c_str();
            handleNetworkEvent(q.event);
        } else {
            onPacketData(t.bytes.data(), static_cast<int32_t>(t.bytes.size()), t.source);
        }
    }
    taken.clear();
    takenEvents.clear();
    {
        core::CScopedLock lock(m_lock);
        outgoing.swap(m_outgoing);
        // The scratch lists go back for the next dispatch, their memory with them.
        m_taken.swap(taken);
        m_takenEvents.swap(takenEvents);
    }
    for (SOutgoing& o : outgoing)
        if (device)
            device->send(o.target, o.data.data(), static_cast<int32_t>(o.data.size()), 0);
    core::CScopedLock lock(m_lock);
    --m_busy;
}

void IPacketEventReceiver::queueSend(const void* data, int32_t length, int32_t targetId) {
    if (!data || length < 4)
        return;
    core::CScopedLock lock(m_lock);
    SOutgoing o;
    o.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    o.target = targetId;
    m_outgoing.push_back(std::move(o));
}

} // namespace kiln::net
