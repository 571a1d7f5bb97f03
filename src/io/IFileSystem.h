#pragma once
#include <cstdint>

#include "core/IUnknown.h"
#include "core/Strings.h"
#include "io/IArchiveReader.h"
#include "io/IFileList.h"
#include "io/IFilePath.h"
#include "io/IReadFile.h"
#include "io/IWriteFile.h"
#include "io/IXMLReader.h"
#include "io/IXMLWriter.h"

namespace kiln::io {

// Turns names into file objects. A name may begin with an alias ("$GAME_RESOURCES$/...") and
// may run through an archive ("marrow/info.pak/main.lua"): the disk is tried first, then the
// archive named by the part of the path up to its archive extension. '\\' is accepted as a
// separator and a missing disk name is also looked for case-insensitively, because games come
// from Windows; archive members keep their exact names.
//
// Every operation that takes a name expands aliases first, except changeWorkingDirectoryTo,
// getArchivePath, setAlias and getAlias. createFileList expands its folder, not its pattern.
class IFileSystem : public IUnknown {
public:
    virtual IReadFile* createAndOpenFile(const stringc& name) = 0;
    // The whole file read into memory, or null.
    virtual IReadFile* createAndOpenMemoryFile(const stringc& name) = 0;
    // Null for an empty name or when the disk file cannot be opened. Archives are never written.
    virtual IWriteFile* createAndWriteFile(const stringc& name, bool append = false) = 0;

    // zlib streams (header + Adler-32) of whole buffers; `written` is set only on success.
    virtual bool compressBuffer(void* dest, uint32_t destCapacity, const void* source, uint32_t sourceLength,
                                uint32_t& written) = 0;
    virtual bool uncompressBuffer(void* dest, uint32_t destCapacity, const void* source, uint32_t sourceLength,
                                  uint32_t& written) = 0;

    virtual stringc getWorkingDirectory() const = 0;
    // Alias names include both '$' signs, e.g. "$USERDATA$".
    virtual void setAlias(const stringc& alias, const stringc& value) = 0;
    // Extension with its dot, e.g. ".pak"; case-sensitive.
    virtual void addArchiveExtension(const stringc& extension) = 0;
    virtual void closeAllArchives() = 0;
    // "" when unknown.
    virtual stringc getAlias(const stringc& alias) = 0;
    virtual IFilePath* createFilePath(const stringc& name) = 0;
    // One folder level.
    virtual bool makeDirectory(const stringc& name) = 0;
    // kind: EFileListKind (0 all, 1 files, 2 folders). Never null.
    virtual IFileList* createFileList(const stringc& pattern, const stringc& folder, int kind) = 0;
    // Disk first; with searchArchives also members of archives opened under the same path.
    virtual bool existFile(const stringc& name, bool searchArchives) = 0;
    virtual IXMLReader* createXMLReader(IReadFile* file) = 0;
    virtual IXMLReader* createXMLReader(const stringc& name) = 0;
    virtual IXMLWriter* createXMLWriter(IWriteFile* file) = 0;
    virtual IXMLWriter* createXMLWriter(const stringc& name) = 0;
    virtual bool removeFile(const stringc& name) = 0;
    // Renames oldName to newName.
    virtual bool renameFile(const stringc& newName, const stringc& oldName) = 0;
    // Also into an archive ("a/data.pak/levels").
    virtual bool changeWorkingDirectoryTo(const stringc& folder) = 0;
    // The name up to and including its archive extension ("marrow/info.pak"), or "".
    virtual stringc getArchivePath(const stringc& name) = 0;
    // The archive opened under that path (opened now on first use), or null. Not grabbed.
    virtual IArchiveReader* getArchive(const stringc& archivePath) = 0;
};

// A file system with ".zip" registered and the process's current directory as working
// directory. The caller owns the one reference.
IFileSystem* createFileSystem();

} // namespace kiln::io
