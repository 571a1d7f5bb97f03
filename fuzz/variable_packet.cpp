// Variable packets on their own: a peer's packet body read with any sequence of typed reads
// (the reader never goes past the packet or the bytes given), and the values read written
// back with the builder and read again, which must give the same values.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/CVariablePacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte says how many of the following bytes choose reads; the rest is the packet.
    const size_t opCount = std::min<size_t>(data[0] % 32, size - 1);
    const uint8_t* ops = data + 1;
    const uint8_t* packet = ops + opCount;
    const int32_t available = static_cast<int32_t>(size - 1 - opCount);

    kiln::net::CVariablePacketParser parser(packet, available);
    kiln::net::CVariablePacketBuilder rebuilt(parser.getType() & 0x3FFF);
    std::vector<int32_t> ints;
    std::vector<std::string> strings;
    std::vector<kiln::stringw> wides;
    for (size_t i = 0; i < opCount; ++i) {
        switch (ops[i] % 4) {
        case 0: ints.push_back(parser.readInt()); rebuilt.writeInt(ints.back()); break;
        case 1: ints.push_back(static_cast<uint8_t>(parser.readByte())); rebuilt.writeByte(static_cast<uint8_t>(ints.back())); break;
        case 2: strings.emplace_back(); parser.readString(strings.back()); rebuilt.writeString(strings.back()); break;
        default: wides.emplace_back(); parser.readWideString(wides.back()); rebuilt.writeWideString(wides.back()); break;
        }
        (void)parser.readFloat();
    }
    rebuilt.finish();

    // Read the rebuilt packet in the same order: every value must come back unchanged.
    kiln::net::CVariablePacketParser again(rebuilt.getData(), rebuilt.getSize());
    size_t ii = 0, si = 0, wi = 0;
    for (size_t i = 0; i < opCount; ++i) {
        switch (ops[i] % 4) {
        case 0:
            if (again.readInt() != ints[ii++])
                std::abort();
            break;
        case 1:
            if (static_cast<uint8_t>(again.readByte()) != ints[ii++])
                std::abort();
            break;
        case 2: {
            std::string s;
            again.readString(s);
            if (s != strings[si++])
                std::abort();
            break;
        }
        default: {
            kiln::stringw w;
            again.readWideString(w);
            if (w != wides[wi++])
                std::abort();
            break;
        }
        }
    }
    return 0;
}
