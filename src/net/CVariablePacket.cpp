/*
 * Builds packets as a growable byte block and reads them back in order. The constructor appends a
 * 4-byte header of type and a zero size, each write appends little-endian bytes, and finish writes
 * the used size into the header before sendTo hands the block to a device. The parser takes its
 * size from the header, clamped to what the caller says is available. Reads advance from offset 4
 * and give 0 or stop at the size instead of reading past it.
 */
#include "net/CVariablePacket.h"

#include <cstring>

#include "net/INetworkDevice.h"

namespace kiln::net {

namespace {
inline void putInt16(uint8_t* p, int32_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
// Sign-extends, so a stored size above 32767 reads back negative: bytes 00 80 give -32768.
inline int16_t getInt16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
} // namespace

CVariablePacketBuilder::CVariablePacketBuilder(int32_t type) {
    uint8_t header[4];
    putInt16(header, type);
    // The size stays 0 until finish overwrites it.
    putInt16(header + 2, 0);
    append(header, 4);
}

CVariablePacketBuilder::~CVariablePacketBuilder() { delete[] m_data; }

void CVariablePacketBuilder::append(const void* bytes, int32_t length) {
    if (length <= 0)
        return;
    const int32_t needed = m_used + length;
    if (needed > m_capacity) {
        int32_t capacity;
        // The first block holds at least 16 bytes (the constructor's 4-byte header gets 16), later
        // ones double, or grow to exactly what is needed when doubling falls short: capacity 16,
        // used 14, append 40 gives 54.
        if (!m_data)
            capacity = length > 16 ? length : 16;
        else
            capacity = m_capacity * 2 >= needed ? m_capacity * 2 : needed;
        auto* grown = new uint8_t[capacity];
        if (m_used)
            std::memcpy(grown, m_data, m_used);
        delete[] m_data;
        m_data = grown;
        m_capacity = capacity;
    }
    std::memcpy(m_data + m_used, bytes, length);
    m_used = needed;
}

void CVariablePacketBuilder::writeInt(int32_t value) {
    const uint32_t u = static_cast<uint32_t>(value);
    const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                          static_cast<uint8_t>(u >> 24)};
    append(b, 4);
}

void CVariablePacketBuilder::writeFloat(float value) {
    uint32_t u;
    // Copies the float's bits unchanged, so they go out in the same byte order as an int.
    std::memcpy(&u, &value, 4);
    writeInt(static_cast<int32_t>(u));
}

void CVariablePacketBuilder::writeBool(bool value) { writeByte(value ? 1 : 0); }

void CVariablePacketBuilder::writeByte(uint8_t value) { append(&value, 1); }

void CVariablePacketBuilder::writeString(const char* value) {
    // A null string writes only the terminator, so it reads back as an empty string.
    if (value)
        append(value, static_cast<int32_t>(std::strlen(value)));
    writeByte(0);
}

void CVariablePacketBuilder::writeString(const stringc& value) { writeString(value.c_str()); }

void CVariablePacketBuilder::writeWideString(const stringw& value) {
    for (char16_t unit : value) {
        // A zero unit inside the string ends it early, since that zero would also end it for the
        // reader.
        if (unit == 0)
            break;
        const uint8_t b[2] = {static_cast<uint8_t>(unit & 0xFF), static_cast<uint8_t>(unit >> 8)};
        append(b, 2);
    }
    const uint8_t zero[2] = {0, 0};
    append(zero, 2);
}

void CVariablePacketBuilder::finish() {
    if (m_data)
        putInt16(m_data + 2, m_used);
}

int CVariablePacketBuilder::sendTo(INetworkDevice* device, int32_t target, int32_t flags) {
    if (!m_data || !device)
        return -1;
    // The device takes the length from the header's size field, so that field must be current
    // before sending.
    finish();
    return device->send(target, m_data, m_used, flags);
}

CVariablePacketParser::CVariablePacketParser(const void* packet, int32_t available)
    : m_packet(static_cast<const uint8_t*>(packet)) {
    // A negative available means the length is unknown. Fewer than 4 bytes cannot hold a header,
    // so every later read fails at the null packet.
    if (!m_packet || (available >= 0 && available < 4)) {
        m_packet = nullptr;
        return;
    }
    m_type = getInt16(m_packet);
    m_size = getInt16(m_packet + 2);
    // A header claiming 100 bytes with 60 available gives a size of 60.
    if (available >= 0 && m_size > available)
        m_size = available;
    // Covers negative sizes from getInt16, so every read sees too few bytes remaining.
    if (m_size < 0)
        m_size = 0;
}

int32_t CVariablePacketParser::readInt() {
    if (!m_packet || m_size - m_pos < 4)
        return 0;
    const uint8_t* p = m_packet + m_pos;
    m_pos += 4;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

float CVariablePacketParser::readFloat() {
    if (!m_packet || m_size - m_pos < 4)
        return 0.0f;
    // The check above already guarantees readInt's 4 bytes.
    const uint32_t u = static_cast<uint32_t>(readInt());
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

char CVariablePacketParser::readByte() {
    if (!m_packet || m_pos >= m_size)
        return 0;
    return static_cast<char>(m_packet[m_pos++]);
}

void CVariablePacketParser::readString(stringc& out) {
    if (!m_packet || m_pos >= m_size)
        return;
    const char* start = reinterpret_cast<const char*>(m_packet + m_pos);
    const size_t room = static_cast<size_t>(m_size - m_pos);
    // Searches only up to the size, never past it.
    const void* zero = std::memchr(start, 0, room);
    if (zero) {
        const size_t n = static_cast<const char*>(zero) - start;
        out.assign(start, n);
        // Skips the terminator as well.
        m_pos += static_cast<int32_t>(n + 1);
    } else {
        // No terminator before the end of the packet: the string ends there.
        out.assign(start, room);
        m_pos = m_size;
    }
}

void CVariablePacketParser::readWideString(stringw& out) {
    if (!m_packet || m_pos >= m_size)
        return;
    out.clear();
    int32_t p = m_pos;
    // Each unit needs two bytes. With 3 bytes remaining, one unit is read and the last byte is
    // left.
    while (m_size - p >= 2) {
        const char16_t unit = static_cast<char16_t>(m_packet[p] | (m_packet[p + 1] << 8));
        p += 2;
        if (unit == 0) {
            m_pos = p;
            return;
        }
        out.push_back(unit);
    }
    // Ran into the end of the packet (an odd trailing byte is dropped with it).
    m_pos = m_size;
}

} // namespace kiln::net
