#pragma once
#include <map>

#include "io/IFileSystem.h"
#include "io/SignedLess.h"

namespace brindle::io {

class CFileSystem : public kiln::io::IFileSystem {
public:
    CFileSystem();
    ~CFileSystem() override;

    kiln::io::IReadFile* createAndOpenFile(const kiln::stringc& name) override;
    kiln::io::IReadFile* createAndOpenMemoryFile(const kiln::stringc& name) override;
    kiln::io::IWriteFile* createAndWriteFile(const kiln::stringc& name, bool append = false) override;
    bool compressBuffer(void* dest, uint32_t destCapacity, const void* source, uint32_t sourceLength,
                        uint32_t& written) override;
    bool uncompressBuffer(void* dest, uint32_t destCapacity, const void* source, uint32_t sourceLength,
                          uint32_t& written) override;
    kiln::stringc getWorkingDirectory() const override { return m_workingDirectory; }
    void setAlias(const kiln::stringc& alias, const kiln::stringc& value) override;
    void addArchiveExtension(const kiln::stringc& extension) override;
    void closeAllArchives() override;
    kiln::stringc getAlias(const kiln::stringc& alias) override;
    kiln::io::IFilePath* createFilePath(const kiln::stringc& name) override;
    bool makeDirectory(const kiln::stringc& name) override;
    kiln::io::IFileList* createFileList(const kiln::stringc& pattern, const kiln::stringc& folder, int kind) override;
    bool existFile(const kiln::stringc& name, bool searchArchives) override;
    kiln::io::IXMLReader* createXMLReader(kiln::io::IReadFile* file) override;
    kiln::io::IXMLReader* createXMLReader(const kiln::stringc& name) override;
    kiln::io::IXMLWriter* createXMLWriter(kiln::io::IWriteFile* file) override;
    kiln::io::IXMLWriter* createXMLWriter(const kiln::stringc& name) override;
    bool removeFile(const kiln::stringc& name) override;
    bool renameFile(const kiln::stringc& newName, const kiln::stringc& oldName) override;
    bool changeWorkingDirectoryTo(const kiln::stringc& folder) override;
    kiln::stringc getArchivePath(const kiln::stringc& name) override;
    kiln::io::IArchiveReader* getArchive(const kiln::stringc& archivePath) override;

    // Alias expansion. An alias whose value leads back to itself stops after kMaxAliasDepth
    // rounds and yields the text reached so far.
    kiln::stringc expandAlias(const kiln::stringc& name);
    static constexpr int kMaxAliasDepth = 16;

    bool isInsideArchive() const { return m_insideArchive; }

    // Maps a name as games write it ('\\' separators, any letter case) to the disk: separators
    // become '/', and every path component that does not exist exactly is replaced by the one
    // entry of its folder that matches it case-insensitively (the first in name order when
    // several do). Components with no match are left as given.
    static kiln::stringc toDiskPath(const kiln::stringc& name);

private:
    kiln::stringc m_workingDirectory;
    bool m_insideArchive = false;
    kiln::stringc m_archivePath;
    std::map<kiln::stringc, kiln::stringc, SignedLess> m_aliases;
    std::map<kiln::stringc, kiln::io::IArchiveReader*, SignedLess> m_archives;
    std::map<kiln::stringc, bool, SignedLess> m_archiveExtensions;
};

} // namespace brindle::io
