#pragma once
// The script classes ReadFile and WriteFile: little-endian values in a disk file, a block of
// memory, or a compressed file (4-byte uncompressed length, then a zlib stream).
#include <lua.hpp>

#include "core/Strings.h"
#include "script/LuaBinding.h"
#include "script/LuaLibraries.h"

namespace kiln::io {
class IFileSystem;
class IReadFile;
class IWriteFile;
class CMemWriteFile;
} // namespace kiln::io

namespace kiln::lua {

enum EScriptFileMode : int { ESFM_FILE = 0, ESFM_MEMORY = 1, ESFM_COMPRESSED = 2 };

// Registers ReadFile and WriteFile; the classes reach the file system through it.
class CLuaFileLibrary : public ILuaLibrary {
public:
    explicit CLuaFileLibrary(const SLuaLibraryContext& ctx);
    ~CLuaFileLibrary() override;

    static io::IFileSystem* getFileSystem();
};

class CLuaReadFile {
public:
    static const char className[];
    static const Lunar<CLuaReadFile>::RegType methods[];

    explicit CLuaReadFile(lua_State* L);
    ~CLuaReadFile();

    bool isOpen() const { return m_file != nullptr; }

    int isOk(lua_State* L);
    int seek(lua_State* L);
    int readString(lua_State* L);
    int readWideString(lua_State* L);
    int readInt(lua_State* L);
    int readFloat(lua_State* L);
    int readBoolean(lua_State* L);
    int readByte(lua_State* L);
    int close(lua_State* L);

private:
    void openCompressed(const stringc& path);

    io::IReadFile* m_file = nullptr;
    int m_mode = ESFM_FILE;
};

class CLuaWriteFile {
public:
    static const char className[];
    static const Lunar<CLuaWriteFile>::RegType methods[];

    explicit CLuaWriteFile(lua_State* L);
    ~CLuaWriteFile();

    int getMode() const { return m_mode; }
    // The memory file of an open memory or compressed object, else null.
    io::CMemWriteFile* getMemoryFile() const;

    int writeString(lua_State* L);
    int writeWideString(lua_State* L);
    int writeInt(lua_State* L);
    int writeFloat(lua_State* L);
    int writeBoolean(lua_State* L);
    int writeByte(lua_State* L);
    int close(lua_State* L);

private:
    // Writes the compressed file beside the target and moves it into place, so a failure
    // never leaves a truncated file where a good one was. True when the target was replaced.
    bool writeCompressed();
    // The plain file: its bytes went to the temporary file beside the target; moves it over the
    // target (flushed to disk first). True when the target was replaced.
    bool commitPlain();
    // The script's path as a file-system path (variables resolved, slashes forward).
    stringc resolvedTarget() const;
    // Flushes and closes out (the file at temp) and, when ok, renames temp over target; removes
    // temp otherwise. True when the target was replaced.
    static bool replaceTarget(io::IWriteFile* out, const stringc& temp, const stringc& target, bool ok);

    io::IWriteFile* m_file = nullptr;
    int m_mode = ESFM_FILE;
    stringc m_path;
    stringc m_target; // plain files: where close puts the file
};

// Mode from the constructor's second argument: by the first character of a string, "m"
// memory, "z" compressed, anything else a plain file.
int scriptFileMode(lua_State* L, int index);

} // namespace kiln::lua
