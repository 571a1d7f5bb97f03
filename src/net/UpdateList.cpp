/*
 * Turns the update list text into entries line by line, keeping only lines whose numbers parse and
 * whose path passes isSafeUpdatePath. isSafeUpdatePath checks every '/'-separated component.
 * fileCrc32 streams a file through zlib's crc32 so it can be compared with an entry's checksum.
 */
#include "net/UpdateList.h"

#include <zlib.h>

#include "core/ILogger.h"
#include "io/IFileSystem.h"
#include "io/IReadFile.h"
#include "net/CHTTPResponseParser.h"

namespace kiln::net {

namespace {

bool parseSigned(const std::string& s, int64_t& value) {
    const bool negative = !s.empty() && s[0] == '-';
    uint64_t v = 0;
    // The sign is stripped and the rest bounded by INT64_MAX, so negating it cannot overflow.
    if (!parseDecimal(negative ? s.substr(1) : s, INT64_MAX, v))
        return false;
    value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
}

void addLine(const char* line, size_t length, std::vector<SUpdateEntry>& out) {
    std::string fields[4];
    int count = 0;
    size_t start = 0;
    // Runs one step past the end so that the last field is closed.
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && line[i] != ';')
            continue;
        // A separator at the very end of the line adds no field.
        if (i == length && start == length && i > 0 && line[i - 1] == ';')
            break;
        // A fifth field refuses the whole line.
        if (count == 4)
            return; // five or more fields
        fields[count++].assign(line + start, i - start);
        start = i + 1;
    }
    if (count != 4)
        return;
    SUpdateEntry e;
    uint64_t size = 0, crc = 0;
    if (!parseSigned(fields[0], e.stamp) || !parseDecimal(fields[1], INT32_MAX, size) ||
        !parseDecimal(fields[2], UINT32_MAX, crc)) {
        trace("Refused list entry with bad numbers: %.200s\n", fields[3].c_str());
        return;
    }
    if (!isSafeUpdatePath(fields[3])) {
        trace("Refused unsafe path in update list: %.200s\n", fields[3].c_str());
        return;
    }
    // The narrowing casts keep the values, because parsing bounded them to fit.
    e.size = static_cast<int32_t>(size);
    e.checksum = static_cast<uint32_t>(crc);
    e.fileName = std::move(fields[3]);
    out.push_back(std::move(e));
}

} // namespace

bool isSafeUpdatePath(const std::string& path) {
    if (path.empty() || path.size() > 1024)
        return false;
    size_t start = 0;
    // Uses "<=" so that the part after the last '/' is checked too. A leading or trailing '/' or
    // "//" produces an empty part, which is refused.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7F || c == '\\' || c == ':' || c == '$')
                return false;
        start = end + 1;
    }
    return true;
}

std::vector<SUpdateEntry> parseUpdateList(const char* text, size_t length) {
    std::vector<SUpdateEntry> out;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && text[i] != '\n')
            continue;
        // Lists written on Windows end their lines with CR LF: the CR is not part of the name.
        size_t end = i;
        if (end > start && text[end - 1] == '\r')
            --end;
        // Empty lines, including lines holding only a CR, are skipped.
        if (end > start)
            addLine(text + start, end - start, out);
        start = i + 1;
    }
    return out;
}

uint32_t fileCrc32(io::IFileSystem* fileSystem, const std::string& name, int64_t* size) {
    if (size)
        *size = -1;
    io::IReadFile* file = fileSystem ? fileSystem->createAndOpenFile(name) : nullptr;
    // A file that cannot be opened gives 0xFFFFFFFF, and size stays -1.
    if (!file)
        return 0xFFFFFFFFu;
    // zlib's starting value for a new checksum.
    uLong crc = crc32(0L, Z_NULL, 0);
    unsigned char block[8192];
    int64_t total = 0;
    for (;;) {
        const int32_t got = file->read(block, sizeof(block));
        // Stops on the end of the file or on a read error, so the checksum covers only what was
        // read.
        if (got <= 0)
            break;
        crc = crc32(crc, block, static_cast<uInt>(got));
        total += got;
    }
    file->drop();
    if (size)
        *size = total;
    return static_cast<uint32_t>(crc);
}

} // namespace kiln::net
