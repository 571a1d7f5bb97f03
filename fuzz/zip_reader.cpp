// Archive reader over arbitrary bytes: list, find, open and read every member, list folders.
#include <cstdint>
#include <cstring>
#include <vector>

#include "io/CZipReader.h"
#include "io/IReadFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs larger than 16 MiB are skipped.
    if (size > (1u << 24))
        return 0;
    auto* copy = new uint8_t[size ? size : 1];
    if (size)
        std::memcpy(copy, data, size);
    kiln::io::IReadFile* file = kiln::io::createMemoryReadFile(copy, static_cast<int32_t>(size), "fuzz.pak", true);
    auto* zip = new brindle::io::CZipReader(file, false, false);
    file->drop();

    std::vector<uint8_t> buffer(4096);
    // The count is read again on every pass.
    for (int32_t i = 0; i < zip->getFileCount(); ++i) {
        const kiln::io::SZipFileEntry* e = zip->getFileInfo(i);
        kiln::stringc name = e->path.empty() ? e->simpleFileName : e->path;
        // For example "/a.txt" is looked up as "//a.txt".
        if (!name.empty() && name[0] == '/')
            name.insert(0, 1, '/'); // the lookup drops one leading '/'
        if (zip->findFile(name) < 0)
            __builtin_trap(); // every listed member must be found by its own name
        if (kiln::io::IReadFile* member = zip->openFile(name)) {
            // Reads in 4096-byte chunks until read returns zero or less.
            while (member->read(buffer.data(), static_cast<int32_t>(buffer.size())) > 0) {
            }
            // Both ends of the member are then sought, after it has been read to its end.
            member->seek(0);
            member->seek(member->getSize());
            member->drop();
        }
        // The path without its trailing simple name, e.g. "data/a.txt" and "a.txt" give "data/";
        // min keeps the subtraction from wrapping when the simple name is longer than the path.
        const kiln::stringc folder = e->path.substr(0, e->path.size() - std::min(e->path.size(), e->simpleFileName.size()));
        // The pattern is "*" plus at most two leading characters of the simple name, e.g. "*a.".
        brindle::io::CZipFileList list(zip, "*" + e->simpleFileName.substr(0, 2), folder);
        // k reaches the count itself, one past the last listed entry.
        for (int32_t k = 0; k <= list.getFileCount(); ++k)
            (void)list.getFullFileName(k);
    }
    zip->drop();
    return 0;
}
