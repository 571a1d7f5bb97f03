#pragma once
#include "io/CMemReadFile.h"

namespace brindle::io {

// A memory read file that carries a name (archive members, files read whole into memory).
class CMemoryReadFile : public kiln::io::CMemReadFile {
public:
    CMemoryReadFile(const void* data, int32_t size, const kiln::stringc& fileName, bool deleteWhenDropped)
        : CMemReadFile(data, size, deleteWhenDropped), m_fileName(fileName) {}

    const char* getFileName() const override { return m_fileName.c_str(); }

private:
    kiln::stringc m_fileName;
};

} // namespace brindle::io
