// XML pull reader over arbitrary bytes: walk every node and attribute.
#include <cstdint>
#include <cstring>

#include "io/CXMLReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs larger than 1 MiB are skipped, so every run stays short.
    if (size > (1u << 20))
        return 0;
    // Always allocates at least one byte, so empty input still gets a buffer pointer.
    auto* copy = new uint8_t[size ? size : 1];
    if (size)
        std::memcpy(copy, data, size);
    kiln::io::IReadFile* file = kiln::io::createMemoryReadFile(copy, static_cast<int32_t>(size), "fuzz.xml", true);
    kiln::io::IXMLReader* reader = brindle::io::CXMLReader::create(file);
    file->drop();
    if (!reader)
        return 0;
    size_t total = 0;
    while (reader->read()) {
        total += std::strlen(reader->getNodeName()) + std::strlen(reader->getNodeData());
        // The index runs one past the last attribute, so getAttributeName is also called with the
        // count itself; only a non-null name is followed further.
        for (int i = 0; i <= reader->getAttributeCount(); ++i) {
            const char* name = reader->getAttributeName(i);
            if (name) {
                total += std::strlen(reader->getAttributeValue(i));
                total += static_cast<size_t>(reader->getAttributeValueAsInt(name) & 1);
            }
        }
        (void)reader->isEmptyElement();
    }
    reader->drop();
    // Nonzero only if total equals the largest size_t, which keeps the summed lengths in use.
    return total == static_cast<size_t>(-1);
}
