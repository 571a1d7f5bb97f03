/*
 * Wraps a stdio handle opened for binary reading and refuses anything that is not a regular file.
 * createReadFile returns the object only when opening succeeded; otherwise it drops it and returns
 * null.
 */
#include "io/CReadFile.h"

#include <sys/stat.h>

namespace brindle::io {

CReadFile::CReadFile(const kiln::stringc& fileName) : m_fileName(fileName) {
    if (m_fileName.empty())
        return;
    m_file = std::fopen(m_fileName.c_str(), "rb");
    if (!m_file)
        return;
    // fopen happily opens a folder here; reading it fails later. Treat it as not a file, as
    // the games' original platform does.
    struct stat st {};
    if (fstat(fileno(m_file), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(m_file);
        m_file = nullptr;
        return;
    }
    std::fseek(m_file, 0, SEEK_END);
    const long end = std::ftell(m_file);
    // Sizes beyond int32 are clamped to INT32_MAX. The rewind that follows makes reading start at
    // byte 0.
    m_size = end < 0 ? 0 : (end > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end));
    std::fseek(m_file, 0, SEEK_SET);
}

CReadFile::~CReadFile() {
    if (m_file)
        std::fclose(m_file);
}

int32_t CReadFile::read(void* buffer, int32_t count) {
    if (!m_file || count <= 0)
        return 0;
    // Returns the bytes actually read, which is fewer than count at end of file or on error.
    return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(count), m_file));
}

char* CReadFile::readLine(char* buffer, int32_t size) {
    if (!m_file || size <= 0)
        return nullptr;
    // fgets stops after a newline or after size-1 characters, and returns null at end of file.
    return std::fgets(buffer, size, m_file);
}

bool CReadFile::seek(int32_t position, bool relative) {
    if (!m_file)
        return false;
    return std::fseek(m_file, position, relative ? SEEK_CUR : SEEK_SET) == 0;
}

int32_t CReadFile::getPos() const {
    if (!m_file)
        return 0;
    return static_cast<int32_t>(std::ftell(m_file));
}

int64_t CReadFile::getLastModified() const {
    if (!m_file)
        return 0;
    struct stat st {};
    if (fstat(fileno(m_file), &st) != 0)
        return 0;
    // Seconds since the epoch, as stat reports them; 0 when the file is closed or stat fails.
    return static_cast<int64_t>(st.st_mtime);
}

} // namespace brindle::io

namespace kiln::io {

IReadFile* createReadFile(const stringc& fileName) {
    auto* file = new brindle::io::CReadFile(fileName);
    if (file->isOpen())
        return file;
    file->drop();
    return nullptr;
}

} // namespace kiln::io
