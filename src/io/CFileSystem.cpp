/*
 * Maps game file names onto the disk and into zip archives. A name goes through expandAlias, which
 * replaces a $name$ alias, and then toDiskPath, which turns backslashes into slashes and matches
 * each missing path part case-insensitively. When no disk file opens, createAndOpenFile falls back
 * to the archive named by an archive extension inside the name. That archive is opened once by
 * getArchive and cached in m_archives until closeAllArchives. The working directory may be a disk
 * folder or a folder inside an open archive; createFileList enters a folder, lists it and then
 * restores the previous state.
 */
#include "io/CFileSystem.h"

#include "io/CFolderWatcher.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "core/ILogger.h"
#include "io/CFileList.h"
#include "io/CMemoryReadFile.h"
#include "io/CXMLReader.h"
#include "io/CZipReader.h"

namespace brindle::io {

using kiln::stringc;
using namespace kiln::io;

namespace {
bool exists(const stringc& path) {
    struct stat st {};
    // lstat, so a dangling symbolic link still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

bool equalsIgnoreCase(const stringc& a, const stringc& b) { return a.size() == b.size() && kiln::toLower(a) == kiln::toLower(b); }

// The entry of `dir` whose name equals `name` case-insensitively, the smallest such name when
// several do; empty when none.
stringc findIgnoringCase(const stringc& dir, const stringc& name) {
    DIR* d = opendir(dir.c_str());
    if (!d)
        return {};
    stringc best;
    while (dirent* e = readdir(d)) {
        const stringc candidate = e->d_name;
        // Taking the smallest name keeps the choice stable when several entries differ only in
        // case.
        if (equalsIgnoreCase(candidate, name) && (best.empty() || candidate < best))
            best = candidate;
    }
    closedir(d);
    return best;
}

stringc currentDirectory() {
    // The working directory is read into a 1024-byte buffer; a longer one reads as empty.
    char buffer[1024];
    return getcwd(buffer, sizeof buffer) ? stringc(buffer) : stringc();
}
} // namespace

stringc CFileSystem::toDiskPath(const stringc& name) {
    stringc path = name;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // Names that exist exactly as given skip the part-by-part search.
    if (path.empty() || exists(path))
        return path;

    // Splitting on '/' keeps empty parts. "/a//b" gives "", "a", "", "b", so leading and doubled
    // slashes survive the rebuild.
    std::vector<stringc> parts;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == stringc::npos ? stringc::npos : slash - start));
        if (slash == stringc::npos)
            break;
        start = slash + 1;
    }

    stringc out;
    bool resolved = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        const stringc& part = parts[i];
        // The folder searched for this part: "." while nothing is built yet, or "/" for the first
        // real part of an absolute path.
        stringc dir = out.empty() ? stringc(".") : out;
        if (i == 1 && parts[0].empty())
            dir = "/";
        if (i > 0)
            out += '/';
        // Empty parts, "." and ".." are copied literally, as is everything after the first part
        // that could not be found.
        if (!resolved || part.empty() || part == "." || part == "..") {
            out += part;
            continue;
        }
        if (exists(out + part)) {
            out += part;
            continue;
        }
        // For example, "game/Sprites/A.spr" on a disk holding "game/sprites/a.spr" resolves
        // "Sprites" to "sprites" and "A.spr" to "a.spr".
        const stringc match = findIgnoringCase(dir, part);
        if (match.empty()) {
            out += part;
            resolved = false; // nothing below a missing folder can be found either
        } else {
            out += match;
        }
    }
    return out;
}

// The working directory starts as getcwd's answer, and ".zip" is the one extension known from the
// start.
CFileSystem::CFileSystem() : m_workingDirectory(currentDirectory()) { addArchiveExtension(".zip"); }

CFileSystem::~CFileSystem() { closeAllArchives(); }

stringc CFileSystem::expandAlias(const stringc& name) {
    stringc text = name;
    // Each round replaces the text up to and including the first $...$ pair with that alias's
    // value, dropping anything before the first '$'. A value that itself begins with an alias is
    // expanded in the next round, and kMaxAliasDepth bounds the rounds. For example, with "$data$"
    // set to "game/data", "$data$/x.spr" becomes "game/data/x.spr". An alias with an empty value
    // stops expansion and returns the text as it stands.
    for (int depth = 0; depth < kMaxAliasDepth; ++depth) {
        const size_t first = text.find('$');
        if (first == stringc::npos)
            return text;
        const size_t second = text.find('$', first + 1);
        if (second == stringc::npos)
            return text;
        const stringc& value = m_aliases[text.substr(first, second - first + 1)];
        if (value.empty())
            return text;
        text = value + text.substr(second + 1);
    }
    return text;
}

void CFileSystem::setAlias(const stringc& alias, const stringc& value) { m_aliases[alias] = value; }

stringc CFileSystem::getAlias(const stringc& alias) { return m_aliases[alias]; }

void CFileSystem::addArchiveExtension(const stringc& extension) { m_archiveExtensions[extension] = true; }

void CFileSystem::closeAllArchives() {
    for (auto& [path, reader] : m_archives)
        if (reader)
            reader->drop();
    m_archives.clear();
}

stringc CFileSystem::getArchivePath(const stringc& name) {
    for (const auto& [extension, on] : m_archiveExtensions) {
        if (extension.empty())
            continue;
        // This is a search, not an ends-with test. The archive path ends at the first occurrence
        // of the extension, so "game/info.zip/a.spr" gives "game/info.zip".
        const size_t pos = name.find(extension);
        // An extension at the very start names no archive ('.pak/x').
        if (pos != stringc::npos && pos > 0)
            return name.substr(0, pos + extension.size());
    }
    return {};
}

IArchiveReader* CFileSystem::getArchive(const stringc& archivePath) {
    // A reference into the cache, so the assignment below fills the entry. A failed open leaves
    // the entry null and is tried again on the next call.
    IArchiveReader*& cached = m_archives[archivePath];
    if (cached)
        return cached;
    IReadFile* file = createReadFile(toDiskPath(expandAlias(archivePath)));
    if (!file)
        return nullptr;
    kiln::logText("Opening zip file", archivePath.c_str(), kiln::ELL_INFORMATION);
    cached = new (std::nothrow) CZipReader(file, false, false);
    if (!cached)
        kiln::logText("Error opening zip file", archivePath.c_str(), kiln::ELL_ERROR);
    file->drop();
    return cached;
}

IReadFile* CFileSystem::createAndOpenFile(const stringc& name) {
    // The disk is tried first, so a loose file takes the place of the same name inside an archive.
    if (IReadFile* file = createReadFile(toDiskPath(expandAlias(name))))
        return file;
    const stringc archivePath = getArchivePath(name);
    // At least one character must follow the archive path and its separating slash.
    if (archivePath.empty() || name.size() <= archivePath.size() + 1)
        return nullptr;
    IArchiveReader* archive = getArchive(archivePath);
    if (!archive)
        return nullptr;
    return archive->openFile(name.substr(archivePath.size() + 1));
}

IReadFile* CFileSystem::createAndOpenMemoryFile(const stringc& name) {
    IReadFile* file = createAndOpenFile(name);
    if (!file)
        return nullptr;
    const int32_t size = file->getSize();
    // At least one byte is allocated, so an empty file still yields a buffer.
    auto* data = new (std::nothrow) uint8_t[size > 0 ? static_cast<size_t>(size) : 1];
    if (!data) {
        file->drop();
        return nullptr;
    }
    // A file that shrank since it was opened yields only what could be read.
    const int32_t got = size > 0 ? file->read(data, size) : 0;
    file->drop();
    return createMemoryReadFile(data, got, name, true);
}

IWriteFile* CFileSystem::createAndWriteFile(const stringc& name, bool append) {
    const stringc expanded = expandAlias(name);
    if (expanded.empty())
        return nullptr;
    const stringc diskPath = toDiskPath(expanded);
    // A game folder watched for saved files (marrow --watch) leaves the engine's own out.
    std::error_code ec;
    // The error_code overload keeps absolute() from throwing; on failure it returns an empty path.
    noteWrittenByEngine(std::filesystem::absolute(diskPath.c_str(), ec).lexically_normal().string());
    return createWriteFile(diskPath, append);
}

bool CFileSystem::compressBuffer(void* dest, uint32_t destCapacity, const void* source, uint32_t sourceLength,
                                 uint32_t& written) {
    if (!dest || !source)
        return false;
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    stream.avail_in = sourceLength;
    stream.next_out = static_cast<Bytef*>(dest);
    stream.avail_out = destCapacity;
    // A single deflate call with Z_FINISH succeeds only when the whole result fits in
    // destCapacity. Otherwise it returns false, and written is left untouched.
    const int err = deflate(&stream, Z_FINISH);
    const uLong total = stream.total_out;
    deflateEnd(&stream);
    if (err != Z_STREAM_END)
        return false;
    written = static_cast<uint32_t>(total);
    return true;
}

bool CFileSystem::uncompressBuffer(void* dest, uint32_t destCapacity, const void* source, uint32_t sourceLength,
                                   uint32_t& written) {
    if (!dest || !source)
        return false;
    z_stream stream{};
    // inflateInit reads next_in and avail_in, so they are set before it.
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    stream.avail_in = sourceLength;
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_out = static_cast<Bytef*>(dest);
    stream.avail_out = destCapacity;
    const int err = inflate(&stream, Z_FINISH);
    const uLong total = stream.total_out;
    inflateEnd(&stream);
    if (err != Z_STREAM_END)
        return false;
    written = static_cast<uint32_t>(total);
    return true;
}

IFilePath* CFileSystem::createFilePath(const stringc& name) { return new CFilePath(expandAlias(name)); }

bool CFileSystem::makeDirectory(const stringc& name) {
    const stringc expanded = expandAlias(name);
    return !expanded.empty() && mkdir(toDiskPath(expanded).c_str(), 0777) == 0;
}

bool CFileSystem::removeFile(const stringc& name) {
    const stringc expanded = expandAlias(name);
    return !expanded.empty() && unlink(toDiskPath(expanded).c_str()) == 0;
}

bool CFileSystem::renameFile(const stringc& newName, const stringc& oldName) {
    const stringc to = expandAlias(newName);
    const stringc from = expandAlias(oldName);
    if (to.empty() || from.empty())
        return false;
    const stringc toDisk = toDiskPath(to);
    const stringc fromDisk = toDiskPath(from);
    // Renaming onto an existing file fails, as it does where the games were written; plain
    // rename() would silently replace it.
    if (renameat2(AT_FDCWD, fromDisk.c_str(), AT_FDCWD, toDisk.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS mean the kernel or file system lacks the flag or the call. Only then does
    // the method fall back to checking for the target and calling rename().
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (exists(toDisk))
        return false;
    return std::rename(fromDisk.c_str(), toDisk.c_str()) == 0;
}

bool CFileSystem::existFile(const stringc& name, bool searchArchives) {
    const stringc expanded = expandAlias(name);
    if (expanded.empty())
        return false;
    if (exists(toDiskPath(expanded)))
        return true;
    if (!searchArchives)
        return false;
    const stringc archivePath = getArchivePath(expanded);
    // Only archives already open under this very path are asked; nothing is opened here.
    const auto it = m_archives.find(archivePath);
    if (it == m_archives.end() || !it->second)
        return false;
    return it->second->findFile(expanded.substr(archivePath.size())) >= 0;
}

bool CFileSystem::changeWorkingDirectoryTo(const stringc& folder) {
    // A disk folder is tried first; entering one clears any archive state.
    if (!folder.empty() && chdir(toDiskPath(folder).c_str()) == 0) {
        m_insideArchive = false;
        m_archivePath.clear();
        m_workingDirectory = folder;
        return true;
    }
    // Otherwise the folder counts as inside an archive when that archive opens; whether the inner
    // folder exists is not checked.
    const stringc archivePath = getArchivePath(folder);
    if (archivePath.empty() || !getArchive(archivePath))
        return false;
    m_insideArchive = true;
    m_archivePath = archivePath;
    m_workingDirectory = folder;
    return true;
}

IFileList* CFileSystem::createFileList(const stringc& pattern, const stringc& folder, int kind) {
    // Restore exactly what was there before, including the process's directory: going back
    // through a relative working directory would land somewhere else.
    const stringc savedWorkingDirectory = m_workingDirectory;
    const bool savedInside = m_insideArchive;
    const stringc savedArchivePath = m_archivePath;
    // Held open rather than named, so that the way back works for any path length.
    const int savedProcessDirectory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    const stringc expanded = expandAlias(folder);
    // An empty folder lists where we are; a folder that cannot be entered lists nothing
    // (rather than whatever the current directory happens to hold).
    const bool entered = expanded.empty() || changeWorkingDirectoryTo(expanded);

    IFileList* list;
    if (!entered) {
        list = new CFileList();
    } else if (m_insideArchive && !m_archivePath.empty()) {
        // The inner folder is the working directory after the archive path and its slash, so
        // "game/info.zip/sprites" gives "sprites".
        const size_t cut = m_archivePath.size() + 1;
        const stringc inner = m_workingDirectory.size() > cut ? m_workingDirectory.substr(cut) : stringc();
        list = new CZipFileList(getArchive(m_archivePath), pattern, inner);
    } else {
        // CFileList reads ".", which is now the entered folder.
        list = new CFileList(pattern, folder, kind);
    }

    // State is restored only when a folder was actually entered; an empty folder changed nothing.
    // fchdir goes back by descriptor even when the folder entered was inside an archive.
    if (!expanded.empty() && entered) {
        if (savedProcessDirectory >= 0 && fchdir(savedProcessDirectory) != 0)
            kiln::logText("Could not return to the working directory", savedWorkingDirectory.c_str(), kiln::ELL_ERROR);
        m_workingDirectory = savedWorkingDirectory;
        m_insideArchive = savedInside;
        m_archivePath = savedArchivePath;
    }
    if (savedProcessDirectory >= 0)
        close(savedProcessDirectory);
    return list;
}

IXMLReader* CFileSystem::createXMLReader(IReadFile* file) { return CXMLReader::create(file); }

IXMLReader* CFileSystem::createXMLReader(const stringc& name) {
    IReadFile* file = createAndOpenFile(name);
    if (!file)
        return nullptr;
    // Once the reader is built, the local file reference is dropped.
    IXMLReader* reader = CXMLReader::create(file);
    file->drop();
    return reader;
}

IXMLWriter* CFileSystem::createXMLWriter(IWriteFile* file) { return file ? new CXMLWriter(file) : nullptr; }

IXMLWriter* CFileSystem::createXMLWriter(const stringc& name) {
    IWriteFile* file = createAndWriteFile(name, false);
    if (!file)
        return nullptr;
    IXMLWriter* writer = new CXMLWriter(file);
    file->drop();
    return writer;
}

} // namespace brindle::io

namespace kiln::io {

// The public factory that hands out the concrete file system.
IFileSystem* createFileSystem() { return new brindle::io::CFileSystem(); }

} // namespace kiln::io
