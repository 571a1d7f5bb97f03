#pragma once
// A growable sequence of bits for packet payloads.
//
// Bits fill each byte from its most significant bit down; values of several bytes travel most
// significant byte first (network order), so a 16-bit value written after one boolean occupies
// bits 1..16 of the stream. Layouts of the composite values:
//   boolean         1 bit
//   float           the 32 bits of the IEEE single
//   float16         16-bit unsigned fraction of [min, max]: trunc(65535 * (v - min) / (max - min))
//   string          16-bit byte count, then the stream is padded to a whole byte and the bytes follow
//   wide string     32-bit unit count, then one 16-bit value per UTF-16 unit (no padding)
//   system address  8-bit family 4, the IPv4 address with every bit inverted (32 bits), 16-bit port
//
// Every read either succeeds whole or fails and leaves the read position where it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/udp/SystemAddress.h"

namespace kiln::net {

class CBitStream {
public:
    // Longest text a string value carries; longer texts are cut to it.
    static constexpr size_t MAX_STRING_BYTES = 65535;

    CBitStream() = default;
    // A stream over a copy of the bytes, read from its first bit (and writable after them).
    CBitStream(const uint8_t* data, size_t size);

    const uint8_t* getData() const { return m_bytes.data(); }
    size_t getNumberOfBytesUsed() const { return (m_bitsUsed + 7) / 8; }
    size_t getNumberOfBitsUsed() const { return m_bitsUsed; }
    size_t getReadOffset() const { return m_readOffset; }
    size_t getUnreadBits() const { return m_bitsUsed - m_readOffset; }

    void writeBit(bool value);
    // The low `count` bits of value (count <= 64), most significant first.
    void writeBits(uint64_t value, unsigned count);
    void writeUInt8(uint8_t v) { writeBits(v, 8); }
    void writeUInt16(uint16_t v) { writeBits(v, 16); }
    void writeUInt32(uint32_t v) { writeBits(v, 32); }
    void writeUInt64(uint64_t v) { writeBits(v, 64); }
    void writeFloat(float v);
    void writeFloat16(float value, float min, float max);
    void alignWriteToByteBoundary();
    // Pads to a whole byte, then appends the bytes.
    void writeAlignedBytes(const uint8_t* data, size_t size);
    void writeString(std::string_view text);
    void writeWideString(const std::u16string& text);
    void writeSystemAddress(const SSystemAddress& address);

    bool readBit(bool& out);
    bool readBits(uint64_t& out, unsigned count);
    bool readUInt8(uint8_t& out);
    bool readUInt16(uint16_t& out);
    bool readUInt32(uint32_t& out);
    bool readUInt64(uint64_t& out);
    bool readFloat(float& out);
    bool readFloat16(float& out, float min, float max);
    void alignReadToByteBoundary();
    bool readString(std::string& out);
    bool readWideString(std::u16string& out);
    // False for anything but a whole IPv4 address; the IPv6 form (family 6 and 28 bytes) is
    // skipped, any other family byte is consumed alone.
    bool readSystemAddress(SSystemAddress& out);

private:
    std::vector<uint8_t> m_bytes;
    size_t m_bitsUsed = 0;
    size_t m_readOffset = 0;
};

// Quantisation shared by the bit stream and its tests.
uint16_t quantiseFloat16(float value, float min, float max);
float dequantiseFloat16(uint16_t stored, float min, float max);

} // namespace kiln::net
