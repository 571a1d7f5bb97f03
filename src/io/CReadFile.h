#pragma once
#include <cstdio>

#include "io/IReadFile.h"

namespace brindle::io {

// A disk file opened for binary reading. The size is measured once, at open.
class CReadFile : public kiln::io::IReadFile {
public:
    explicit CReadFile(const kiln::stringc& fileName);
    ~CReadFile() override;

    bool isOpen() const { return m_file != nullptr; }

    int32_t read(void* buffer, int32_t count) override;
    char* readLine(char* buffer, int32_t size) override;
    bool seek(int32_t position, bool relative = false) override;
    int32_t getSize() const override { return m_size; }
    int32_t getPos() const override;
    const char* getFileName() const override { return m_fileName.c_str(); }
    int64_t getLastModified() const override;

private:
    kiln::stringc m_fileName;
    FILE* m_file = nullptr;
    int32_t m_size = 0;
};

} // namespace brindle::io
