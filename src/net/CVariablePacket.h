#pragma once
#include <cstdint>

#include "core/Strings.h"

namespace kiln::net {

class INetworkDevice;

// Builds a packet: a 4-byte header (int16 type, int16 size including the header) followed
// by untagged values, little-endian, no padding. The reader must know the order of values.
class CVariablePacketBuilder {
public:
    explicit CVariablePacketBuilder(int32_t type);
    virtual ~CVariablePacketBuilder();

    CVariablePacketBuilder(const CVariablePacketBuilder&) = delete;
    CVariablePacketBuilder& operator=(const CVariablePacketBuilder&) = delete;

    void writeInt(int32_t value);
    void writeFloat(float value);
    void writeBool(bool value);
    void writeByte(uint8_t value);
    // The bytes up to the first zero, then a zero.
    void writeString(const stringc& value);
    void writeString(const char* value);
    // The units up to the first zero unit, then a zero unit.
    void writeWideString(const stringw& value);

    // Stores the used size in the header's size field.
    void finish();
    // Finishes and hands the block to the device's send; -1 when there is nothing to send.
    int sendTo(INetworkDevice* device, int32_t target, int32_t flags);

    const uint8_t* getData() const { return m_data; }
    int32_t getSize() const { return m_used; }

private:
    void append(const void* bytes, int32_t length);

    uint8_t* m_data = nullptr;
    int32_t m_used = 0;
    int32_t m_capacity = 0;
};

// Reads the values of a packet back in the order they were written. Reads never go past the
// packet's size: numbers read as 0 when too few bytes remain, strings stop at the size.
class CVariablePacketParser {
public:
    // `packet` is not owned. The size comes from the header; when `available` is given (not
    // negative) the parser also never reads past that many bytes, whatever the header says.
    explicit CVariablePacketParser(const void* packet, int32_t available = -1);
    virtual ~CVariablePacketParser() = default;

    int32_t getType() const { return m_type; }
    int32_t getSize() const { return m_size; }
    int32_t getPosition() const { return m_pos; }

    int32_t readInt();
    float readFloat();
    char readByte();
    void readString(stringc& out);
    void readWideString(stringw& out);

private:
    const uint8_t* m_packet;
    int32_t m_pos = 4;
    int32_t m_type = 0;
    int32_t m_size = 0; // the header's size, clamped to what may be read
};

} // namespace kiln::net
