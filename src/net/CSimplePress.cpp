/*
 * Codes bytes as guesses from a 32768-entry table indexed by a hash of the two bytes before each
 * one. compress and decompress walk the data in the same order and store each literal under the
 * same hash, so both tables stay equal. decodedLength walks only the flag bits to size the output,
 * which lets decompress refuse an oversized frame before it touches the table.
 */
#include "net/CSimplePress.h"

#include <cstring>

namespace kiln::algo {

namespace {
// The largest value is (255*128) ^ 255 = 32767, so every index lies within TABLE_SIZE.
inline int hashOf(uint8_t p2, uint8_t p1) { return (p2 * 128) ^ p1; }
} // namespace

CSimplePress::CSimplePress() : m_table(new uint8_t[TABLE_SIZE]) { std::memset(m_table, 0, TABLE_SIZE); }

CSimplePress::~CSimplePress() { delete[] m_table; }

int CSimplePress::decodedLength(const uint8_t* in, int length) {
    if (!in || length < 1)
        return 0;
    int flags = in[0];
    int pos = 1;
    int n = 0;
    // Example: flags 0, then 'a' and 'b' (length 3). Bits 0 and 1 each consume a literal, and bit
    // 2 finds pos == length, so the result is 2.
    while (pos <= length) {
        for (int k = 0; k < 8; ++k) {
            if (!(flags & (1 << k))) {
                if (pos == length)
                    return n;
                ++pos;
            }
            ++n;
        }
        // After a full group, the byte at pos is the next flag byte; past the end no flags are
        // read and the loop stops.
        if (pos < length)
            flags = in[pos];
        ++pos;
    }
    return n;
}

int CSimplePress::decompress(uint8_t* out, const uint8_t* in, int length, int outCapacity) {
    if (!in || length < 1)
        return 0;
    if (decodedLength(in, length) > outCapacity)
        return -1;

    int flags = in[0];
    int pos = 1;
    int n = 0;
    uint8_t p1 = 0, p2 = 0;
    while (pos <= length) {
        for (int k = 0; k < 8; ++k) {
            const int h = hashOf(p2, p1);
            uint8_t c;
            if (flags & (1 << k)) {
                c = m_table[h];
            } else {
                if (pos == length)
                    return n;
                c = in[pos++];
                m_table[h] = c;
            }
            out[n++] = c;
            p2 = p1;
            p1 = c;
        }
        if (pos < length)
            flags = in[pos];
        ++pos;
    }
    return n;
}

void CSimplePress::compress(std::vector<uint8_t>& out, const uint8_t* in, int length) {
    if (!in || length < 1)
        return;
    uint8_t p1 = 0, p2 = 0;
    // Each group of up to 8 input bytes reserves a flag byte, which is filled in once the group's
    // bits are known.
    for (int start = 0; start < length; start += 8) {
        const size_t flagAt = out.size();
        out.push_back(0);
        uint8_t flags = 0;
        const int end = start + 8 < length ? start + 8 : length;
        for (int i = start; i < end; ++i) {
            const uint8_t c = in[i];
            const int h = hashOf(p2, p1);
            // A byte equal to the guess costs only its flag bit.
            if (m_table[h] == c) {
                flags |= static_cast<uint8_t>(1 << (i - start));
            } else {
                out.push_back(c);
                m_table[h] = c;
            }
            p2 = p1;
            p1 = c;
        }
        out[flagAt] = flags;
    }
    // No terminator is needed: a short last group stops the decoder at its first unused (0)
    // bit, and after a full last group the decoder finds no further flag byte.
}

} // namespace kiln::algo
