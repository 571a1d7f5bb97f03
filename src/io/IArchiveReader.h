#pragma once
#include <cstdint>

#include "core/IUnknown.h"
#include "core/Strings.h"
#include "io/IReadFile.h"

namespace kiln::io {

// The 30-byte ZIP local file header as read (little-endian on disk). With flag bit 3 set the
// CRC and both sizes are replaced by the data descriptor's values.
struct SZipFileHeader {
    uint32_t signature = 0; // 0x04034b50
    uint16_t versionToExtract = 0;
    uint16_t generalBitFlag = 0;
    uint16_t compressionMethod = 0; // 0 stored, 8 deflated
    uint16_t lastModFileTime = 0;
    uint16_t lastModFileDate = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    int16_t fileNameLength = 0;
    int16_t extraFieldLength = 0;
};

// One member of an archive.
struct SZipFileEntry {
    stringc zipFileName;    // name as stored (reduced to the simple name unless paths are kept)
    stringc simpleFileName; // text after the last '/'
    stringc path;           // whole stored name when it contains a '/', else empty
    int32_t fileDataPosition = 0; // absolute offset of the member data
    SZipFileHeader header;
};

// An open archive (.zip / .pak). Implemented by brindle::io::CZipReader.
class IArchiveReader : public IUnknown {
public:
    // The member as a new read file, or null when it is missing or cannot be decoded.
    virtual IReadFile* openFile(const stringc& memberName) = 0;
    // Index of the member, or -1. One leading '/' of the name is ignored.
    virtual int32_t findFile(const stringc& memberName) const = 0;
    virtual int32_t getFileCount() const = 0;
    // Null outside 0..count-1.
    virtual const SZipFileEntry* getFileInfo(int32_t index) const = 0;
};

} // namespace kiln::io
