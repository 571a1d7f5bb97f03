#pragma once
// Shared by the Ogg targets. Nearly every mutation breaks a page checksum, and a page with a
// bad checksum never reaches the decoder. A copy with the checksums made right again lets
// mutations into the packets.
#include <ogg/ogg.h>

#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<uint8_t> withValidChecksums(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    size_t pos = 0;
    while (size - pos >= 27 && std::memcmp(&copy[pos], "OggS", 4) == 0) {
        const size_t segments = copy[pos + 26];
        const size_t headerLength = 27 + segments;
        if (size - pos < headerLength)
            break;
        size_t bodyLength = 0;
        for (size_t i = 0; i < segments; ++i)
            bodyLength += copy[pos + 27 + i];
        if (size - pos - headerLength < bodyLength)
            break;
        ogg_page page{&copy[pos], static_cast<long>(headerLength), &copy[pos + headerLength],
                      static_cast<long>(bodyLength)};
        ogg_page_checksum_set(&page);
        pos += headerLength + bodyLength;
    }
    return copy;
}
