/*
 * Implements the script classes ReadFile and WriteFile over the file system that CLuaFileLibrary
 * stores in s_fileSystem. Both classes choose their mode from the second constructor argument
 * through scriptFileMode. ReadFile opens a disk file, copies a memory WriteFile's buffer, or
 * decodes a compressed file into memory; its read methods return nothing once the file is closed
 * or failed to open. WriteFile writes a plain file to "<target>.partial" and renames it at close
 * or collection. Memory and compressed modes collect writes in a CMemWriteFile, and compressed
 * mode deflates that buffer to disk at close.
 */
#include "script/CLuaFileLibrary.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>
#include <zlib.h>

#include "io/CMemWriteFile.h"
#include "io/FileHelpers.h"
#include "io/IFileSystem.h"
#include "script/CLuaWChar.h"
#include "script/ScriptFileCodec.h"

namespace kiln::lua {

namespace {
// Set by the library constructor and cleared by its destructor; while it is null, disk and
// compressed files stay closed.
io::IFileSystem* s_fileSystem = nullptr;

// A missing or non-string argument gives an empty string. Numbers pass lua_isstring, so 42 becomes
// "42", and the explicit length keeps embedded zero bytes.
stringc argString(lua_State* L, int index) {
    if (lua_gettop(L) < index || !lua_isstring(L, index))
        return stringc();
    size_t len = 0;
    const char* s = lua_tolstring(L, index, &len);
    return stringc(s, len);
}
} // namespace

// Only the first character counts: "m" and "memory" both select memory, "zip" selects compressed,
// and an empty or non-string value selects a plain file.
int scriptFileMode(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING)
        return ESFM_FILE;
    const char* s = lua_tostring(L, index);
    if (s[0] == 'm')
        return ESFM_MEMORY;
    if (s[0] == 'z')
        return ESFM_COMPRESSED;
    return ESFM_FILE;
}

CLuaFileLibrary::CLuaFileLibrary(const SLuaLibraryContext& ctx) {
    s_fileSystem = ctx.fileSystem;
    Lunar<CLuaReadFile>::registerClass(ctx.L);
    Lunar<CLuaWriteFile>::registerClass(ctx.L);
}

CLuaFileLibrary::~CLuaFileLibrary() {
    s_fileSystem = nullptr;
}

io::IFileSystem* CLuaFileLibrary::getFileSystem() {
    return s_fileSystem;
}

// ---- ReadFile ----

const char CLuaReadFile::className[] = "ReadFile";

const Lunar<CLuaReadFile>::RegType CLuaReadFile::methods[] = {
    {"isOk", &CLuaReadFile::isOk},
    {"seek", &CLuaReadFile::seek},
    {"readString", &CLuaReadFile::readString},
    {"readWideString", &CLuaReadFile::readWideString},
    {"readInt", &CLuaReadFile::readInt},
    {"readFloat", &CLuaReadFile::readFloat},
    {"readBoolean", &CLuaReadFile::readBoolean},
    {"readByte", &CLuaReadFile::readByte},
    {"close", &CLuaReadFile::close},
    {nullptr, nullptr},
};

CLuaReadFile::CLuaReadFile(lua_State* L) {
    m_mode = scriptFileMode(L, 2);
    if (m_mode == ESFM_MEMORY) {
        // Copies what the memory WriteFile holds so far; later writes do not reach the copy.
        CLuaWriteFile* source = Lunar<CLuaWriteFile>::check(L, 1);
        // A WriteFile in plain-file mode has no memory buffer, so this object stays closed.
        io::CMemWriteFile* mem = source->getMode() == ESFM_MEMORY ? source->getMemoryFile() : nullptr;
        if (!mem)
            return;
        int32_t size = mem->getSize();
        // At least one byte is allocated, so an empty memory file still has a buffer and opens
        // with size 0.
        auto* copy = new (std::nothrow) uint8_t[size > 0 ? static_cast<size_t>(size) : 1];
        if (!copy)
            return;
        if (size > 0)
            std::memcpy(copy, mem->getBuffer(), static_cast<size_t>(size));
        // The copy is deleted here only when no read file could be made around it.
        m_file = io::createMemoryReadFile(copy, size, "MemFile", true);
        if (!m_file)
            delete[] copy;
        return;
    }
    stringc path = argString(L, 1);
    io::IFileSystem* fs = CLuaFileLibrary::getFileSystem();
    if (path.empty() || !fs)
        return;
    if (m_mode == ESFM_COMPRESSED)
        openCompressed(path);
    else
        m_file = fs->createAndOpenFile(path);
}

void CLuaReadFile::openCompressed(const stringc& path) {
    io::IFileSystem* fs = CLuaFileLibrary::getFileSystem();
    io::IReadFile* file = fs->createAndOpenFile(path);
    if (!file)
        return;
    const int32_t size = file->getSize();
    // The whole file is read first; a short read leaves the object closed.
    std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
    const int32_t got = size > 0 ? file->read(bytes.data(), size) : 0;
    file->drop();
    if (got != size)
        return;
    // A damaged file is reported as not open instead of reading garbage.
    int32_t length = 0;
    // The decoder gets the file system's inflate as a callback and sets length to the decoded
    // size; it returns null for damaged data.
    uint8_t* block = decodeCompressedFile(
        bytes.data(), static_cast<int64_t>(bytes.size()), length,
        [fs](void* dest, uint32_t capacity, const void* source, uint32_t sourceLength, uint32_t& written) {
            return fs->uncompressBuffer(dest, capacity, source, sourceLength, written);
        });
    if (!block)
        return;
    m_file = io::createMemoryReadFile(block, length, "MemFile", true);
    if (!m_file)
        delete[] block;
}

CLuaReadFile::~CLuaReadFile() {
    dropAndNull(m_file);
}

int CLuaReadFile::isOk(lua_State* L) {
    lua_pushboolean(L, m_file != nullptr);
    return 1;
}

int CLuaReadFile::seek(lua_State* L) {
    if (!m_file || lua_gettop(L) < 1)
        return 0;
    // A second argument that is true makes the offset relative; the offset is narrowed to 32 bits.
    bool relative = lua_gettop(L) >= 2 && lua_toboolean(L, 2);
    m_file->seek(static_cast<int32_t>(lua_tointeger(L, 1)), relative);
    return 0;
}

int CLuaReadFile::readString(lua_State* L) {
    if (!m_file)
        return 0;
    // Each read method returns no values on a closed object, which the script sees as nil.
    stringc s = io::readString(m_file);
    lua_pushlstring(L, s.data(), s.size());
    return 1;
}

int CLuaReadFile::readWideString(lua_State* L) {
    if (!m_file)
        return 0;
    CLuaWChar::push(L, io::readWideString(m_file));
    return 1;
}

int CLuaReadFile::readInt(lua_State* L) {
    if (!m_file)
        return 0;
    lua_pushinteger(L, io::readInt32(m_file));
    return 1;
}

int CLuaReadFile::readFloat(lua_State* L) {
    if (!m_file)
        return 0;
    lua_pushnumber(L, io::readFloat32(m_file));
    return 1;
}

int CLuaReadFile::readBoolean(lua_State* L) {
    if (!m_file)
        return 0;
    // Any nonzero byte reads as true.
    lua_pushboolean(L, io::readByte(m_file) != 0);
    return 1;
}

int CLuaReadFile::readByte(lua_State* L) {
    if (!m_file)
        return 0;
    lua_pushinteger(L, io::readByte(m_file));
    return 1;
}

int CLuaReadFile::close(lua_State* L) {
    // Later reads then return nothing, and a second close does no harm.
    dropAndNull(m_file);
    return 0;
}

// ---- WriteFile ----

const char CLuaWriteFile::className[] = "WriteFile";

const Lunar<CLuaWriteFile>::RegType CLuaWriteFile::methods[] = {
    {"writeString", &CLuaWriteFile::writeString},
    {"writeWideString", &CLuaWriteFile::writeWideString},
    {"writeInt", &CLuaWriteFile::writeInt},
    {"writeFloat", &CLuaWriteFile::writeFloat},
    {"writeBoolean", &CLuaWriteFile::writeBoolean},
    {"writeByte", &CLuaWriteFile::writeByte},
    {"close", &CLuaWriteFile::close},
    {nullptr, nullptr},
};

CLuaWriteFile::CLuaWriteFile(lua_State* L) {
    m_mode = scriptFileMode(L, 2);
    if (m_mode == ESFM_MEMORY) {
        // Memory mode ignores the path; the data lives only as long as this object.
        m_file = new io::CMemWriteFile();
        return;
    }
    m_path = argString(L, 1);
    if (m_mode == ESFM_COMPRESSED) {
        // Compressed mode buffers every write in memory, and close writes the file to m_path.
        m_file = new io::CMemWriteFile();
        return;
    }
    // Written beside the target and moved over it at close: a save cut short (the process
    // killed, the power gone) leaves the previous file whole.
    io::IFileSystem* fs = CLuaFileLibrary::getFileSystem();
    if (!m_path.empty() && fs) {
        // The target is resolved once at open, so the ".partial" name and the final name always
        // match.
        m_target = resolvedTarget();
        m_file = fs->createAndWriteFile(m_target + ".partial", false);
    }
}

CLuaWriteFile::~CLuaWriteFile() {
    // An object collected without close: what it wrote is kept, as close would keep it.
    if (m_file && m_mode == ESFM_FILE)
        commitPlain();
    // Memory and compressed objects collected without close write nothing to disk.
    dropAndNull(m_file);
}

// For example, "saves\slot1.dat" comes back as "saves/slot1.dat" once the path object has resolved
// it.
stringc CLuaWriteFile::resolvedTarget() const {
    stringc target = m_path;
    if (io::IFileSystem* fs = CLuaFileLibrary::getFileSystem())
        if (io::IFilePath* p = fs->createFilePath(m_path)) {
            target = p->getPath();
            p->drop();
        }
    for (char& c : target)
        if (c == '\\')
            c = '/';
    return target;
}

bool CLuaWriteFile::replaceTarget(io::IWriteFile* out, const stringc& temp, const stringc& target, bool ok) {
    // On disk before the rename, so the new name never points at data still in a cache; a
    // write that failed on the way (a full disk) keeps the previous file.
    if (FILE* handle = out->getHandle())
        ok = std::fflush(handle) == 0 && !std::ferror(handle) && fsync(fileno(handle)) == 0 && ok;
    out->drop();
    // rename() replaces an existing target atomically; the file system's own rename refuses
    // to replace, as the platform the games come from does.
    if (ok)
        ok = std::rename(temp.c_str(), target.c_str()) == 0;
    // On any failure the temporary file is removed, so no ".partial" file is left behind.
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}

bool CLuaWriteFile::commitPlain() {
    io::IWriteFile* out = m_file;
    // m_file is nulled before replaceTarget drops it, so close and the destructor never drop it a
    // second time.
    m_file = nullptr;
    return replaceTarget(out, m_target + ".partial", m_target, true);
}

io::CMemWriteFile* CLuaWriteFile::getMemoryFile() const {
    if (!m_file || m_mode == ESFM_FILE)
        return nullptr;
    // The cast holds because memory and compressed modes always create a CMemWriteFile.
    return static_cast<io::CMemWriteFile*>(m_file);
}

int CLuaWriteFile::writeString(lua_State* L) {
    // A missing argument writes an empty string.
    if (m_file)
        io::writeString(m_file, argString(L, 1));
    return 0;
}

int CLuaWriteFile::writeWideString(lua_State* L) {
    if (!m_file)
        return 0;
    const stringw* text = lua_gettop(L) >= 1 ? CLuaWChar::toText(L, 1) : nullptr;
    // An argument that is not wide text writes an empty wide string.
    io::writeWideString(m_file, text ? *text : stringw(), true);
    return 0;
}

int CLuaWriteFile::writeInt(lua_State* L) {
    if (m_file)
        io::writeInt32(m_file, static_cast<int32_t>(lua_gettop(L) >= 1 ? lua_tointeger(L, 1) : 0));
    return 0;
}

int CLuaWriteFile::writeFloat(lua_State* L) {
    if (m_file)
        io::writeFloat32(m_file, static_cast<float>(lua_gettop(L) >= 1 ? lua_tonumber(L, 1) : 0.0));
    return 0;
}

int CLuaWriteFile::writeBoolean(lua_State* L) {
    // Only the boolean true writes 1; numbers, strings and nothing at all write 0.
    if (m_file)
        io::writeByte(m_file, lua_gettop(L) >= 1 && lua_type(L, 1) == LUA_TBOOLEAN && lua_toboolean(L, 1) ? 1 : 0);
    return 0;
}

int CLuaWriteFile::writeByte(lua_State* L) {
    if (m_file)
        io::writeByte(m_file, static_cast<uint8_t>(lua_gettop(L) >= 1 ? lua_tointeger(L, 1) & 0xFF : 0));
    return 0;
}

bool CLuaWriteFile::writeCompressed() {
    io::IFileSystem* fs = CLuaFileLibrary::getFileSystem();
    io::CMemWriteFile* mem = getMemoryFile();
    if (!fs || !mem)
        return false;
    int32_t n = mem->getSize();
    // compressBound gives zlib's worst-case output size, so the buffer can never be too small.
    uLong bound = compressBound(static_cast<uLong>(n));
    std::vector<uint8_t> packed(bound);
    // An empty buffer still passes a valid source pointer to the compressor.
    uint8_t empty = 0;
    uint32_t packedSize = 0;
    if (!fs->compressBuffer(packed.data(), static_cast<uint32_t>(bound), n > 0 ? mem->getBuffer() : &empty,
                            static_cast<uint32_t>(n), packedSize))
        return false;

    // Written beside the target and moved over it in one step: a failure on the way leaves
    // the previous file as it was.
    const stringc target = resolvedTarget();
    const stringc temp = target + ".partial";
    io::IWriteFile* out = fs->createAndWriteFile(temp, false);
    if (!out)
        return false;
    // The uncompressed length, little-endian: n = 300 gives 2C 01 00 00.
    uint8_t header[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                         static_cast<uint8_t>(n >> 24)};
    // Both writes must be complete; a short write makes replaceTarget discard the temporary file.
    const bool ok = out->write(header, 4) == 4 &&
                    out->write(packed.data(), static_cast<int32_t>(packedSize)) == static_cast<int32_t>(packedSize);
    return replaceTarget(out, temp, target, ok);
}

int CLuaWriteFile::close(lua_State* L) {
    // A compressed object without a path writes nothing.
    if (m_file && m_mode == ESFM_COMPRESSED && !m_path.empty())
        writeCompressed();
    if (m_file && m_mode == ESFM_FILE)
        commitPlain();
    dropAndNull(m_file);
    return 0;
}

} // namespace kiln::lua
