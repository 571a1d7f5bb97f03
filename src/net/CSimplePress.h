#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kiln::algo {

// Byte-prediction codec for network frames. Each output byte is either guessed from a table
// indexed by the two bytes before it (one flag bit) or carried literally (flag bit plus byte).
// Groups are one flag byte (bit 0 first) followed by that group's literals.
//
// The guess table lives as long as the object and is never cleared: both ends must start
// from a fresh object and feed exactly the same sequence of calls, or they drift apart.
class CSimplePress {
public:
    static constexpr int TABLE_SIZE = 32768;

    CSimplePress();
    virtual ~CSimplePress();

    CSimplePress(const CSimplePress&) = delete;
    CSimplePress& operator=(const CSimplePress&) = delete;

    // Decodes `length` bytes of `in` into `out` and returns the number of bytes written.
    // When the data would decode to more than `outCapacity` bytes nothing is written, the
    // table is left untouched and -1 is returned (the decoded size depends only on the flag
    // bits, so it is known before any byte is produced).
    int decompress(uint8_t* out, const uint8_t* in, int length, int outCapacity);

    // The number of bytes `in` decodes to, without decoding it.
    static int decodedLength(const uint8_t* in, int length);

    // Appends the encoding of `length` bytes of `in` to `out`, updating this object's table
    // the way the receiving side's decoder will.
    void compress(std::vector<uint8_t>& out, const uint8_t* in, int length);

    const uint8_t* getTable() const { return m_table; }

private:
    uint8_t* m_table;
};

} // namespace kiln::algo
