#pragma once
// Builds ZIP archives in memory for tests: stored or deflated members, optional data
// descriptors, and hooks to damage headers on purpose.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <zlib.h>

namespace marrow::test {

struct ZipMember {
    std::string name{};
    std::string data{};
    uint16_t method = 0;          // 0 stored, 8 deflated, anything else written as stored bytes
    bool dataDescriptor = false;  // sizes after the data (flag bit 3), zeros in the header
    std::string extra{};          // extra field bytes
    // When set, written into the header instead of the true sizes.
    int64_t claimedCompressed = -1;
    int64_t claimedUncompressed = -1;
};

inline std::string rawDeflate(const std::string& in) {
    z_stream s{};
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&s, in.size()) + 16, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

inline void put16(std::string& o, uint32_t v) {
    o.push_back(static_cast<char>(v & 0xFF));
    o.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& o, uint32_t v) {
    put16(o, v & 0xFFFF);
    put16(o, v >> 16);
}

// Local headers only, then a minimal central directory signature so the bytes look like a
// normal archive's tail (the reader stops there).
inline std::string buildZip(const std::vector<ZipMember>& members, bool centralDirectoryTail = true) {
    std::string out;
    for (const ZipMember& m : members) {
        const std::string payload = m.method == 8 ? rawDeflate(m.data) : m.data;
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size())));
        const uint32_t csize = m.claimedCompressed >= 0 ? static_cast<uint32_t>(m.claimedCompressed)
                                                        : static_cast<uint32_t>(payload.size());
        const uint32_t usize = m.claimedUncompressed >= 0 ? static_cast<uint32_t>(m.claimedUncompressed)
                                                          : static_cast<uint32_t>(m.data.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, m.dataDescriptor ? 8 : 0);
        put16(out, m.method);
        put16(out, 0);
        put16(out, 0);
        put32(out, m.dataDescriptor ? 0 : crc);
        put32(out, m.dataDescriptor ? 0 : csize);
        put32(out, m.dataDescriptor ? 0 : usize);
        put16(out, static_cast<uint32_t>(m.name.size()));
        put16(out, static_cast<uint32_t>(m.extra.size()));
        out += m.name;
        out += m.extra;
        out += payload;
        if (m.dataDescriptor) {
            put32(out, 0x08074b50);
            put32(out, crc);
            put32(out, csize);
            put32(out, usize);
        }
    }
    if (centralDirectoryTail)
        put32(out, 0x02014b50);
    return out;
}

inline bool writeBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace marrow::test
