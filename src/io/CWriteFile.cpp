/*
 * Opens a disk file through stdio for writing, either truncating it or appending to it, and
 * reports failures on standard output. createWriteFile returns the file only when the handle
 * opened.
 */
#include "io/CWriteFile.h"

namespace brindle::io {

CWriteFile::CWriteFile(const kiln::stringc& fileName, bool append) : m_fileName(fileName) {
    if (m_fileName.empty()) {
        std::printf("Empty filename in CWriteFile::openFile\n");
        return;
    }
    // "wb" creates or truncates the file; "ab" keeps the old content.
    m_file = std::fopen(m_fileName.c_str(), append ? "ab" : "wb");
    if (!m_file) {
        std::printf("Unable to create file in CWriteFile::openFile: %s\n", m_fileName.c_str());
        return;
    }
    std::fseek(m_file, 0, SEEK_END);
    const long end = std::ftell(m_file);
    // Records the length found at open: 0 after truncation, the old length when appending.
    m_size = end < 0 ? 0 : (end > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end));
    // In append mode the runtime still writes at the end whatever the position says.
    std::fseek(m_file, 0, SEEK_SET);
}

CWriteFile::~CWriteFile() {
    if (m_file)
        std::fclose(m_file);
}

int32_t CWriteFile::write(const void* buffer, int32_t count) {
    if (!m_file || count <= 0)
        return 0;
    // Returns the bytes actually written, which fwrite may cut short on error.
    return static_cast<int32_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), m_file));
}

bool CWriteFile::seek(int32_t position, bool relative) {
    if (!m_file)
        return false;
    return std::fseek(m_file, position, relative ? SEEK_CUR : SEEK_SET) == 0;
}

int32_t CWriteFile::getPos() const {
    if (!m_file)
        return 0;
    return static_cast<int32_t>(std::ftell(m_file));
}

} // namespace brindle::io

namespace kiln::io {

IWriteFile* createWriteFile(const stringc& fileName, bool append) {
    auto* file = new brindle::io::CWriteFile(fileName, append);
    if (file->isOpen())
        return file;
    // A file that failed to open is released here rather than handed out.
    file->drop();
    return nullptr;
}

} // namespace kiln::io
