#pragma once
#include "io/IReadFile.h"

namespace brindle::io {

// A window of `size` bytes of a parent file, starting where the parent stood at creation.
// The parent's position is shared: every call works from the parent's position at that moment.
class CLimitReadFile : public kiln::io::IReadFile {
public:
    CLimitReadFile(const kiln::stringc& fileName, kiln::io::IReadFile* parent, int32_t size);
    ~CLimitReadFile() override;

    int32_t read(void* buffer, int32_t count) override;
    char* readLine(char* buffer, int32_t size) override { return nullptr; }
    bool seek(int32_t position, bool relative = false) override;
    int32_t getSize() const override { return m_areaSize; }
    int32_t getPos() const override;
    const char* getFileName() const override { return m_fileName.c_str(); }
    int64_t getLastModified() const override { return 0; }

private:
    kiln::stringc m_fileName;
    int32_t m_areaSize;
    int32_t m_areaStart;
    int32_t m_areaEnd;
    kiln::io::IReadFile* m_parent;
};

} // namespace brindle::io
