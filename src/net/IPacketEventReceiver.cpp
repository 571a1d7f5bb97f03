#include "net/IPacketEventReceiver.h"

#include <cstring>

#include "net/INetworkDevice.h"

namespace kiln::net {

IPacketEventReceiver::IPacketEventReceiver() {
    for (auto& b : m_buffers) {
        b.data = std::make_unique<uint8_t[]>(BUFFER_BYTES);
        b.entries = std::make_unique<SPacketBuffer::Entry[]>(MAX_PACKETS);
    }
}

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
    SPacketBuffer& b = m_buffers[m_filling];
    if (b.fill + length >= BUFFER_BYTES || b.count >= MAX_PACKETS)
        return false;
    std::memcpy(b.data.get() + b.fill, data, length);
    b.entries[b.count] = {senderId, static_cast<uint16_t>(length)};
    b.fill += length;
    ++b.count;
    return true;
}

void IPacketEventReceiver::dispatch(INetworkDevice* device) {
    // Only the hand-over happens under the lock. Handlers run without it: a handler that
    // disconnects the device waits for the device's reader threads, and those may be waiting
    // for this lock to queue a packet.
    std::vector<SQueuedEvent> events;
    std::vector<SOutgoing> outgoing;
    SPacketBuffer* delivered;
    {
        core::CScopedLock lock(m_lock);
        if (m_busy)
            return;
        ++m_busy;
        events.swap(m_events);
        delivered = &m_buffers[m_filling];
        m_filling ^= 1;
        m_buffers[m_filling].count = 0;
        m_buffers[m_filling].fill = 0;
    }

    for (SQueuedEvent& q : events) {
        if (q.textKind == 1)
            q.event.network.data = q.narrow.c_str();
        else if (q.textKind == 2)
            q.event.network.data = q.wide.c_str();
        handleNetworkEvent(q.event);
    }
    events.clear();

    int32_t offset = 0;
    for (int32_t i = 0; i < delivered->count; ++i) {
        const auto& e = delivered->entries[i];
        onPacketData(delivered->data.get() + offset, e.length, e.senderId);
        offset += e.length;
    }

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
