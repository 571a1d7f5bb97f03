#include "net/IPacketEventReceiver.h"

#include <cstring>

#include "net/INetworkDevice.h"

namespace kiln::net {

IPacketEventReceiver::IPacketEventReceiver() = default;

IPacketEventReceiver::~IPacketEventReceiver() = default;

bool IPacketEventReceiver::OnEvent(const event::SEvent& event) {
    if (event.type != event::EET_NETWORK)
        return false;
    if (event.network.kind == ENE_DATA) {
        queuePacket(event.network.data, event.network.value, event.network.id);
        return true;
    }
    core::CScopedLock lock(m_lock);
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
    m_events.push_back(std::move(queued));
    return true;
}

bool IPacketEventReceiver::queuePacket(const void* data, int32_t length, int32_t senderId) {
    if (!data || length <= 0 || length > MAX_PACKET_LENGTH)
        return false;
    core::CScopedLock lock(m_lock);
    size_t& queued = m_queuedBytes[senderId];
    if (queued + costOf(static_cast<size_t>(length)) > MAX_QUEUED_BYTES)
        return false;
    queued += costOf(static_cast<size_t>(length));
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_packets.push_back({senderId, std::vector<uint8_t>(bytes, bytes + length)});
    return true;
}

size_t IPacketEventReceiver::getQueuedPacketCount() {
    core::CScopedLock lock(m_lock);
    return m_packets.size();
}

void IPacketEventReceiver::dispatch(INetworkDevice* device) {
    // Only the hand-over happens under the lock. Handlers run without it: a handler that
    // disconnects the device waits for the device's reader threads, and those may be waiting
    // for this lock to queue a packet.
    std::vector<SQueuedEvent> events;
    std::vector<SOutgoing> outgoing;
    std::vector<SQueuedPacket> packets;
    {
        core::CScopedLock lock(m_lock);
        if (m_busy)
            return;
        ++m_busy;
        events.swap(m_events);
        // This frame's share; the first packet always goes, whatever its size.
        int32_t bytes = 0;
        while (!m_packets.empty() && static_cast<int32_t>(packets.size()) < MAX_PACKETS) {
            const int32_t length = static_cast<int32_t>(m_packets.front().bytes.size());
            if (!packets.empty() && bytes + length > BUFFER_BYTES)
                break;
            bytes += length;
            auto it = m_queuedBytes.find(m_packets.front().senderId);
            if (it != m_queuedBytes.end()) {
                it->second -= costOf(static_cast<size_t>(length));
                if (it->second == 0)
                    m_queuedBytes.erase(it);
            }
            packets.push_back(std::move(m_packets.front()));
            m_packets.pop_front();
        }
    }
    for (SQueuedEvent& q : events) {
        if (q.textKind == 1)
            q.event.network.data = q.narrow.c_str();
        else if (q.textKind == 2)
            q.event.network.data = q.wide.c_str();
        handleNetworkEvent(q.event);
    }
    events.clear();
    for (const SQueuedPacket& p : packets)
        onPacketData(p.bytes.data(), static_cast<int32_t>(p.bytes.size()), p.senderId);
    {
        core::CScopedLock lock(m_lock);
        outgoing.swap(m_outgoing);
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
