/*
 * Parses a ZIP archive by walking its local file headers one after another from the start of the
 * file, keeping one entry per usable member, and opens members by name. The constructor scans
 * every header once through scanLocalHeader and then sorts the list, so indexes from findFile and
 * getFileInfo refer to the sorted order. openFile either hands out a sub-range file sharing the
 * archive's position (stored) or inflates the member whole into a new memory file (deflated).
 * CZipFileList filters an archive's entries down to one folder and an optional "*suffix" pattern.
 */
#include "io/CZipReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <zlib.h>

#include "core/ILogger.h"
#include "io/CMemReadFile.h"
#include "io/CMemoryReadFile.h"
#include "io/FileHelpers.h"
#include "io/SignedLess.h"

namespace brindle::io {

using kiln::stringc;
using kiln::io::IReadFile;
using kiln::io::SZipFileEntry;
using kiln::io::SZipFileHeader;

namespace {
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint8_t kDescriptorSignature[4] = {0x50, 0x4B, 0x07, 0x08};
constexpr uint16_t kFlagDataDescriptor = 0x0008;

// Deflate cannot expand data by more than about 1032:1, so a member that claims a larger
// ratio is damaged; refusing it keeps a lying header from making us allocate gigabytes.
constexpr uint64_t kMaxDeflateRatio = 1032;

uint32_t readU32(IReadFile* f) { return static_cast<uint32_t>(kiln::io::readInt32(f)); }
uint16_t readU16(IReadFile* f) { return static_cast<uint16_t>(kiln::io::readInt16(f)); }
} // namespace

// A null file leaves the member list empty; every other call then works on zero members.
CZipReader::CZipReader(IReadFile* file, bool ignoreCase, bool ignorePaths)
    : m_file(file), m_ignoreCase(ignoreCase), m_ignorePaths(ignorePaths) {
    if (!m_file)
        return;
    // The reference taken here is released in the destructor, so the archive file outlives every
    // scan and open.
    m_file->grab();
    // Each call consumes one member and its data; scanning stops at the first header that is
    // missing, unreadable or not a local header.
    while (scanLocalHeader()) {
    }
    // stable_sort keeps members with the same simple name in archive order.
    std::stable_sort(m_fileList.begin(), m_fileList.end(), [](const SZipFileEntry& a, const SZipFileEntry& b) {
        return SignedLess{}(a.simpleFileName, b.simpleFileName);
    });
}

CZipReader::~CZipReader() {
    if (m_file)
        m_file->drop();
}

bool CZipReader::scanLocalHeader() {
    // The header is taken whole or not at all: a truncated one would otherwise read as a
    // member of zeros.
    uint8_t raw[30];
    // The 30 bytes are checked whole and then parsed from memory, so a short read stops the scan
    // instead of yielding a zero-filled header.
    if (m_file->read(raw, 30) != 30)
        return false;
    kiln::io::CMemReadFile header(raw, 30, false);
    SZipFileHeader h;
    h.signature = readU32(&header);
    if (h.signature != kLocalHeaderSignature)
        return false;
    h.versionToExtract = readU16(&header);
    h.generalBitFlag = readU16(&header);
    h.compressionMethod = readU16(&header);
    h.lastModFileTime = readU16(&header);
    h.lastModFileDate = readU16(&header);
    h.crc32 = readU32(&header);
    h.compressedSize = readU32(&header);
    h.uncompressedSize = readU32(&header);
    // Lengths above 32767 turn negative through this cast and end the scan at the check below.
    h.fileNameLength = static_cast<int16_t>(readU16(&header));
    h.extraFieldLength = static_cast<int16_t>(readU16(&header));

    // A negative length cannot be skipped over; the rest of the archive is unreadable.
    if (h.fileNameLength < 0 || h.extraFieldLength < 0)
        return false;

    const int64_t fileSize = m_file->getSize();

    // Names of 1024 bytes or more do not fit; such a member is skipped, the ones after it stay.
    const bool nameTooLong = h.fileNameLength > kMaxNameLength;
    stringc name;
    if (nameTooLong) {
        // The skip is bounds-checked first, so a length reaching past the end ends the scan rather
        // than seeking out of the file.
        if (static_cast<int64_t>(m_file->getPos()) + h.fileNameLength > fileSize || !m_file->seek(h.fileNameLength, true))
            return false;
    } else {
        // 1024 bytes hold a name of up to 1023 characters plus its terminator.
        char buffer[kMaxNameLength + 1];
        if (m_file->read(buffer, h.fileNameLength) != h.fileNameLength)
            return false;
        buffer[h.fileNameLength] = 0;
        name = buffer; // stops at an embedded zero, like the C string it is
        std::replace(name.begin(), name.end(), '\\', '/');
    }

    if (h.extraFieldLength != 0) {
        if (static_cast<int64_t>(m_file->getPos()) + h.extraFieldLength > fileSize ||
            !m_file->seek(h.extraFieldLength, true))
            return false;
    }

    SZipFileEntry entry;
    // The position is taken after the name and extra field, so it points at the first byte of
    // member data.
    entry.fileDataPosition = m_file->getPos();

    // With bit 3 set the header's sizes are not used; the values come from the descriptor found
    // after the data.
    if (h.generalBitFlag & kFlagDataDescriptor) {
        // The sizes follow the data: look for the descriptor's signature byte by byte.
        int matched = 0;
        uint8_t byte;
        // On a mismatch the count restarts at 1 when the byte could begin the signature: for bytes
        // 0x50 0x50 0x4B the second 0x50 resets the count to 1, and 0x4B then makes it 2.
        while (matched < 4 && m_file->read(&byte, 1) == 1) {
            if (byte == kDescriptorSignature[matched])
                ++matched;
            else
                matched = byte == kDescriptorSignature[0] ? 1 : 0;
        }
        if (matched < 4)
            return false; // truncated: no descriptor, so no sizes for this member
        uint8_t sizes[12];
        if (m_file->read(sizes, 12) != 12)
            return false;
        kiln::io::CMemReadFile descriptor(sizes, 12, false);
        h.crc32 = readU32(&descriptor);
        h.compressedSize = readU32(&descriptor);
        h.uncompressedSize = readU32(&descriptor);
        // The scan position is now past the descriptor, so the next header is read from there.
        if (entry.fileDataPosition + static_cast<int64_t>(h.compressedSize) > fileSize)
            return false;
    } else {
        if (entry.fileDataPosition + static_cast<int64_t>(h.compressedSize) > fileSize)
            return false; // truncated archive: the data is not all there
        // A relative seek over the data leads to the next header; a zero size needs no seek.
        if (h.compressedSize != 0 && !m_file->seek(static_cast<int32_t>(h.compressedSize), true))
            return false;
    }

    // Returning true skips this member but lets the scan continue with the next header.
    if (nameTooLong)
        return true;
    // A stored member is read in place; one that claims more bytes than the archive holds
    // is damaged and left out.
    if (h.compressionMethod == 0 && entry.fileDataPosition + static_cast<int64_t>(h.uncompressedSize) > fileSize)
        return true;

    if (m_ignoreCase)
        name = kiln::toLower(name);
    const size_t slash = name.rfind('/');
    if (slash == stringc::npos) {
        entry.simpleFileName = name;
    } else {
        entry.simpleFileName = name.substr(slash + 1);
        entry.path = name;
    }
    entry.zipFileName = m_ignorePaths ? name : entry.simpleFileName;
    entry.header = h;
    m_fileList.push_back(std::move(entry));
    return true;
}

int32_t CZipReader::findFile(const stringc& memberName) const {
    stringc query = memberName;
    // Example: "/data/Tex.png" becomes simple "Tex.png" (lowered when ignoreCase is set) and path
    // "data/Tex.png"; the path part is compared as passed.
    if (!query.empty() && query[0] == '/')
        query.erase(0, 1);
    stringc simple;
    stringc path;
    const size_t slash = query.rfind('/');
    if (slash == stringc::npos) {
        simple = query;
    } else {
        simple = query.substr(slash + 1);
        path = query;
    }
    if (m_ignoreCase)
        simple = kiln::toLower(simple);
    // A linear search returns the first match in sorted order.
    for (size_t i = 0; i < m_fileList.size(); ++i)
        if (m_fileList[i].simpleFileName == simple && m_fileList[i].path == path)
            return static_cast<int32_t>(i);
    return -1;
}

const SZipFileEntry* CZipReader::getFileInfo(int32_t index) const {
    if (index < 0 || index >= getFileCount())
        return nullptr;
    return &m_fileList[static_cast<size_t>(index)];
}

IReadFile* CZipReader::openFile(const stringc& memberName) {
    const int32_t index = findFile(memberName);
    if (index < 0)
        return nullptr;
    const SZipFileEntry& e = m_fileList[static_cast<size_t>(index)];
    const SZipFileHeader& h = e.header;

    switch (h.compressionMethod) {
    case 0:
        // The seek must come first: the limit file starts at the archive's position at creation
        // and shares that position afterwards.
        if (!m_file->seek(e.fileDataPosition))
            return nullptr;
        return kiln::io::createLimitReadFile(e.simpleFileName, m_file, static_cast<int32_t>(h.uncompressedSize));
    case 8: {
        const uint32_t usize = h.uncompressedSize;
        const uint32_t csize = h.compressedSize;
        // Example: a compressed size of 100 allows at most 100 * 1032 + 64 = 103264 bytes; the
        // INT32_MAX bound keeps the size usable as a signed 32-bit file size.
        if (usize > static_cast<uint64_t>(csize) * kMaxDeflateRatio + 64 || usize > INT32_MAX) {
            kiln::logText("Error decompressing", e.simpleFileName.c_str(), kiln::ELL_ERROR);
            return nullptr;
        }
        // One spare byte shows a member that inflates to more than it claims.
        auto* out = new (std::nothrow) uint8_t[static_cast<size_t>(usize) + 1];
        auto* in = new (std::nothrow) uint8_t[csize ? csize : 1];
        if (!out || !in) {
            kiln::logText("Not enough memory for decompressing", e.simpleFileName.c_str(), kiln::ELL_ERROR);
            delete[] out;
            delete[] in;
            return nullptr;
        }
        // A failed seek or short read does not return at once; it makes ok false below, so both
        // buffers are still released on that path.
        const bool readOk = m_file->seek(e.fileDataPosition) &&
                            m_file->read(in, static_cast<int32_t>(csize)) == static_cast<int32_t>(csize);

        z_stream stream{};
        stream.next_in = in;
        stream.avail_in = csize;
        stream.next_out = out;
        stream.avail_out = usize + 1;
        // Negative window bits select raw deflate without a zlib header, the form ZIP members
        // store.
        bool ok = readOk && inflateInit2(&stream, -MAX_WBITS) == Z_OK;
        if (ok) {
            // The member must inflate completely to exactly its stated size; anything else
            // would hand out a block with a stale or uninitialised tail.
            const int err = inflate(&stream, Z_FINISH);
            // Because the output space is one byte larger than the stated size, a member that
            // inflates further gives a total_out above usize and is refused.
            ok = err == Z_STREAM_END && stream.total_out == usize;
            inflateEnd(&stream);
        }
        delete[] in;
        if (!ok) {
            kiln::logText("Error decompressing", e.simpleFileName.c_str(), kiln::ELL_ERROR);
            delete[] out;
            return nullptr;
        }
        // With deleteWhenDropped set, the memory file takes over the out block and releases it
        // with delete[].
        return kiln::io::createMemoryReadFile(out, static_cast<int32_t>(usize), e.simpleFileName, true);
    }
    default:
        kiln::logText("file has unsupported compression method.", e.simpleFileName.c_str(), kiln::ELL_ERROR);
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------

CZipFileList::CZipFileList(const kiln::io::IArchiveReader* reader, const stringc& pattern, const stringc& folder) {
    if (!reader)
        return;
    stringc suffix;
    // Only a pattern of a '*' followed by text filters by suffix; "*" alone and any other pattern
    // list every member of the folder.
    const bool bySuffix = pattern.size() > 1 && pattern[0] == '*';
    if (bySuffix)
        suffix = pattern.substr(1);
    for (int32_t i = 0; i < reader->getFileCount(); ++i) {
        const SZipFileEntry* e = reader->getFileInfo(i);
        // The folder part is the path minus its simple name: "a/b/c.txt" with simple name "c.txt"
        // gives "a/b/"; a member without '/' has an empty path and so belongs to "".
        const stringc folderPart = e->path.substr(0, e->path.size() - std::min(e->path.size(), e->simpleFileName.size()));
        if (folderPart != folder)
            continue;
        if (bySuffix && !(e->simpleFileName.size() >= suffix.size() &&
                          e->simpleFileName.compare(e->simpleFileName.size() - suffix.size(), suffix.size(), suffix) == 0))
            continue;
        // The listed size is the uncompressed one.
        m_entries.push_back({e->simpleFileName, e->path, e->header.uncompressedSize});
    }
}

const char* CZipFileList::getFileName(int32_t index) const {
    if (index < 0 || index >= getFileCount())
        return nullptr;
    return m_entries[static_cast<size_t>(index)].name.c_str();
}

const char* CZipFileList::getFullFileName(int32_t index) const {
    if (index < 0 || index >= getFileCount())
        return nullptr;
    return m_entries[static_cast<size_t>(index)].fullName.c_str();
}

// Each entry is a member, so none is reported as a folder.
bool CZipFileList::isDirectory(int32_t index) const { return false; }

uint32_t CZipFileList::getFileSize(int32_t index) const {
    if (index < 0 || index >= getFileCount())
        return 0;
    return m_entries[static_cast<size_t>(index)].size;
}

} // namespace brindle::io
