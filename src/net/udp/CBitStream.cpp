/*
 * Bit-level writer and reader over one byte vector. Writes append bits from the most significant
 * end and grow the vector a byte at a time, while reads walk their own offset up to m_bitsUsed, so
 * a stream can be read while it is still being written. Every typed read goes through readBits,
 * which refuses a request longer than what is left before it touches the offset. The composite
 * reads note where they started and put the offset back when a later part fails. Float16 values
 * pass through quantiseFloat16 and dequantiseFloat16, which map a range onto the full 16-bit span.
 */
#include "net/udp/CBitStream.h"

#include <cmath>
#include <cstring>

namespace kiln::net {

namespace {
// The second half of the 16-byte IPv6 socket address record a family byte of 6 announces.
constexpr unsigned IPV6_RECORD_BITS = 28 * 8;
} // namespace

// Maps min..max onto 0..65535 and truncates. A value below min gives 0 and one at or above max
// gives 65535. With min 0 and max 10, the value 5 gives 32767.5 and is stored as 32767.
uint16_t quantiseFloat16(float value, float min, float max) {
    // An empty or reversed range, or a value that is not a number, has no place in it.
    if (!(max > min) || std::isnan(value))
        return 0;
    const float fraction = 65535.0f * (value - min) / (max - min);
    // Written negated so that a fraction that is not a number also lands on 0, as a negative one
    // does.
    if (!(fraction > 0.0f))
        return 0;
    if (fraction >= 65535.0f)
        return 65535;
    return static_cast<uint16_t>(fraction);
}

// The inverse of quantiseFloat16, up to truncation: 32767 over 0..10 reads back as about 4.99992.
// An empty or reversed range gives min. The clamp keeps float rounding from stepping outside the
// range.
float dequantiseFloat16(uint16_t stored, float min, float max) {
    if (!(max > min))
        return min;
    float v = min + (static_cast<float>(stored) / 65535.0f) * (max - min);
    if (v < min)
        v = min;
    else if (v > max)
        v = max;
    return v;
}

// m_bitsUsed covers the copied bytes and the read offset starts at 0, so the whole buffer is
// unread.
CBitStream::CBitStream(const uint8_t* data, size_t size) : m_bytes(data, data + size), m_bitsUsed(size * 8) {}

// A zero byte is appended only when the last one is full, so m_bytes always holds exactly
// ceil(m_bitsUsed / 8) bytes. A set bit is ORed in at position m_bitsUsed % 8, counted from the
// top.
void CBitStream::writeBit(bool value) {
    if (m_bitsUsed % 8 == 0)
        m_bytes.push_back(0);
    if (value)
        m_bytes[m_bitsUsed / 8] |= static_cast<uint8_t>(0x80u >> (m_bitsUsed % 8));
    ++m_bitsUsed;
}

void CBitStream::writeBits(uint64_t value, unsigned count) {
    // Fast path when both the stream position and the count are whole bytes: the value goes out
    // high byte first. Otherwise it goes bit by bit through writeBit, which gives the same layout.
    if (m_bitsUsed % 8 == 0 && count % 8 == 0) {
        for (unsigned shift = count; shift > 0; shift -= 8)
            m_bytes.push_back(static_cast<uint8_t>(value >> (shift - 8)));
        m_bitsUsed += count;
        return;
    }
    for (unsigned i = count; i > 0; --i)
        writeBit(((value >> (i - 1)) & 1u) != 0);
}

void CBitStream::writeFloat(float v) {
    uint32_t bits;
    // memcpy moves the IEEE bit pattern into an integer without a type-punning cast.
    std::memcpy(&bits, &v, sizeof bits);
    writeUInt32(bits);
}

void CBitStream::writeFloat16(float value, float min, float max) { writeUInt16(quantiseFloat16(value, min, max)); }

// Only the count moves. The padding bits are already zero in the last byte, and m_bytes already
// covers them.
void CBitStream::alignWriteToByteBoundary() { m_bitsUsed = (m_bitsUsed + 7) / 8 * 8; }

void CBitStream::writeAlignedBytes(const uint8_t* data, size_t size) {
    alignWriteToByteBoundary();
    m_bytes.insert(m_bytes.end(), data, data + size);
    m_bitsUsed += size * 8;
}

void CBitStream::writeString(std::string_view text) {
    // Cutting to MAX_STRING_BYTES keeps the length within the 16-bit count.
    const size_t n = text.size() < MAX_STRING_BYTES ? text.size() : MAX_STRING_BYTES;
    writeUInt16(static_cast<uint16_t>(n));
    writeAlignedBytes(reinterpret_cast<const uint8_t*>(text.data()), n);
}

void CBitStream::writeWideString(const std::u16string& text) {
    // Unlike writeString there is no alignment: each UTF-16 unit is written wherever the stream
    // stands.
    writeUInt32(static_cast<uint32_t>(text.size()));
    for (char16_t unit : text)
        writeUInt16(static_cast<uint16_t>(unit));
}

void CBitStream::writeSystemAddress(const SSystemAddress& address) {
    writeUInt8(4);
    // The host goes out with every bit flipped, and readSystemAddress flips it back.
    writeUInt32(~address.host);
    writeUInt16(address.port);
}

bool CBitStream::readBit(bool& out) {
    if (m_readOffset >= m_bitsUsed)
        return false;
    out = (m_bytes[m_readOffset / 8] & (0x80u >> (m_readOffset % 8))) != 0;
    ++m_readOffset;
    return true;
}

bool CBitStream::readBits(uint64_t& out, unsigned count) {
    // Checked before anything is read, so a failed read never moves the offset. A count of 0
    // succeeds with 0.
    if (count > 64 || getUnreadBits() < count)
        return false;
    uint64_t v = 0;
    if (m_readOffset % 8 == 0 && count % 8 == 0) {
        for (unsigned i = 0; i < count / 8; ++i)
            v = (v << 8) | m_bytes[m_readOffset / 8 + i];
        m_readOffset += count;
    } else {
        for (unsigned i = 0; i < count; ++i) {
            bool bit = false;
            // Cannot fail here, because the length check above already covered all count bits.
            readBit(bit);
            v = (v << 1) | (bit ? 1u : 0u);
        }
    }
    out = v;
    return true;
}

bool CBitStream::readUInt8(uint8_t& out) {
    uint64_t v;
    if (!readBits(v, 8))
        return false;
    out = static_cast<uint8_t>(v);
    return true;
}

bool CBitStream::readUInt16(uint16_t& out) {
    uint64_t v;
    if (!readBits(v, 16))
        return false;
    out = static_cast<uint16_t>(v);
    return true;
}

bool CBitStream::readUInt32(uint32_t& out) {
    uint64_t v;
    if (!readBits(v, 32))
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

bool CBitStream::readUInt64(uint64_t& out) { return readBits(out, 64); }

bool CBitStream::readFloat(float& out) {
    uint32_t bits;
    if (!readUInt32(bits))
        return false;
    std::memcpy(&out, &bits, sizeof out);
    return true;
}

bool CBitStream::readFloat16(float& out, float min, float max) {
    uint16_t stored;
    if (!readUInt16(stored))
        return false;
    out = dequantiseFloat16(stored, min, max);
    return true;
}

void CBitStream::alignReadToByteBoundary() {
    // Rounds up to the next multiple of 8, but never past the end of the written bits.
    const size_t aligned = (m_readOffset + 7) / 8 * 8;
    m_readOffset = aligned < m_bitsUsed ? aligned : m_bitsUsed;
}

bool CBitStream::readString(std::string& out) {
    // Layout: a 16-bit count, padding to a byte, then the bytes. After one boolean, the count
    // fills bits 1..16, offset 17 rounds up to 24, and the text starts at byte 3.
    const size_t start = m_readOffset;
    uint16_t n;
    if (!readUInt16(n))
        return false;
    const size_t aligned = (m_readOffset + 7) / 8 * 8;
    // Both the aligned start and the byte count are checked against the written bits. On failure
    // the offset goes back to before the count.
    if (aligned > m_bitsUsed || (m_bitsUsed - aligned) / 8 < n) {
        m_readOffset = start;
        return false;
    }
    out.assign(reinterpret_cast<const char*>(m_bytes.data() + aligned / 8), n);
    // The offset lands just after the last text byte, so the padding is consumed too.
    m_readOffset = aligned + static_cast<size_t>(n) * 8;
    return true;
}

bool CBitStream::readWideString(std::u16string& out) {
    const size_t start = m_readOffset;
    uint32_t n;
    if (!readUInt32(n))
        return false;
    // The count comes from outside: check it against what is there before allocating.
    if (getUnreadBits() / 16 < n) {
        m_readOffset = start;
        return false;
    }
    out.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t unit = 0;
        // Cannot fail, because the check above ensured 16 bits for every unit.
        readUInt16(unit);
        out[i] = static_cast<char16_t>(unit);
    }
    return true;
}

bool CBitStream::readSystemAddress(SSystemAddress& out) {
    const size_t start = m_readOffset;
    uint8_t family;
    if (!readUInt8(family))
        return false;
    // Family 4 takes 8 + 32 + 16 bits. A truncated record puts the offset back to before the
    // family byte.
    if (family == 4) {
        uint32_t inverted;
        uint16_t port;
        if (!readUInt32(inverted) || !readUInt16(port)) {
            m_readOffset = start;
            return false;
        }
        out.host = ~inverted;
        out.port = port;
        return true;
    }
    // A whole family-6 record is stepped over so the next read starts past it. The call still
    // returns false because only the IPv4 form is filled in.
    if (family == 6) {
        if (getUnreadBits() < IPV6_RECORD_BITS) {
            m_readOffset = start;
            return false;
        }
        m_readOffset += IPV6_RECORD_BITS;
    }
    return false;
}

} // namespace kiln::net
