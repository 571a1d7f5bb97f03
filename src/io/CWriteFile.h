/*
 * Declares the stdio-backed write file that createWriteFile builds and keeps only when isOpen is
 * true.
 */
#pragma once
#include <cstdio>

#include "io/IWriteFile.h"

namespace brindle::io {

// A disk file opened with "ab" or "wb".
class CWriteFile : public kiln::io::IWriteFile {
public:
    CWriteFile(const kiln::stringc& fileName, bool append);
    ~CWriteFile() override;

    bool isOpen() const { return m_file != nullptr; }

    int32_t write(const void* buffer, int32_t count) override;
    bool seek(int32_t position, bool relative = false) override;
    int32_t getPos() const override;
    const char* getFileName() const override { return m_fileName.c_str(); }
    FILE* getHandle() const override { return m_file; }

private:
    kiln::stringc m_fileName;
    FILE* m_file = nullptr;
    // The file's length when it was opened.
    int32_t m_size = 0;
};

} // namespace brindle::io
