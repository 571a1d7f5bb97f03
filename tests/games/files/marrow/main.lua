-- ReadFile and WriteFile in file, memory and compressed modes. Prints "FAIL ..." per mismatch
-- and "files done" at the end. $USERDATA$ is the game folder of the run.
local function check(name, cond, detail)
    if not cond then print("FAIL " .. name .. (detail and (": " .. detail) or "")) end
end
local function fileSize(path)
    local f = io.open(path, "rb")
    if not f then return -1 end
    local n = f:seek("end")
    f:close()
    return n
end
local function writeRaw(path, bytes)
    local f = io.open(path, "wb")
    f:write(bytes)
    f:close()
end

-- Plain file round trip; 4 + 3 bytes on disk.
local w = WriteFile("$USERDATA$/a.dat")
w:writeInt(7)
w:writeString("hi")
w:close()
check("file size", fileSize("a.dat") == 7, tostring(fileSize("a.dat")))
local r = ReadFile("$USERDATA$/a.dat")
check("file open", r:isOk())
check("file readInt", r:readInt() == 7)
check("file readString", r:readString() == "hi")
check("read past the end gives 0", r:readInt() == 0 and r:readBoolean() == false)
r:close()
check("closed", r:isOk() == false and select("#", r:readInt()) == 0)

-- Every value kind, in every mode.
local function writeAll(f)
    f:writeInt(-123456)
    f:writeFloat(0.1)
    f:writeBoolean(true)
    f:writeBoolean(1)        -- only the boolean true writes 1
    f:writeBoolean()
    f:writeByte(0x1FF)       -- the low 8 bits
    f:writeString("text")
    f:writeWideString(WChar("wide"))
    f:writeInt()
    f:writeString()
end
local function readAll(f, name)
    check(name .. " readInt", f:readInt() == -123456)
    check(name .. " readFloat", f:readFloat() == 0.10000000149011612)
    check(name .. " writeBoolean(true)", f:readBoolean() == true)
    check(name .. " writeBoolean(1) wrote 0", f:readBoolean() == false)
    check(name .. " writeBoolean() wrote 0", f:readByte() == 0)
    check(name .. " readByte", f:readByte() == 255)
    check(name .. " readString", f:readString() == "text")
    local wide = f:readWideString()
    check(name .. " readWideString", wide:equals(WChar("wide")), wide:toString())
    check(name .. " default int", f:readInt() == 0)
    check(name .. " default string", f:readString() == "")
end

for _, mode in ipairs({ "f", "z", "zip" }) do
    local path = "$USERDATA$/all_" .. mode .. ".dat"
    local wf = WriteFile(path, mode)
    writeAll(wf)
    wf:close()
    local rf = ReadFile(path, mode)
    check(mode .. " open", rf:isOk())
    readAll(rf, mode)
end
check("no partial file left behind", fileSize("all_z.dat.partial") == -1)

-- A compressed file read as a plain file starts with the uncompressed length.
local plain = ReadFile("$USERDATA$/all_z.dat", "f")
check("compressed length header", plain:readInt() == 4 + 4 + 1 + 1 + 1 + 1 + 5 + 10 + 4 + 1)

-- 'x' is a plain file: nothing compressed about it.
local xw = WriteFile("$USERDATA$/x.dat", "x")
xw:writeInt(5)
xw:close()
check("mode x is a plain file", fileSize("x.dat") == 4)

-- Tiny data compresses to more than itself; the whole stream is still written.
local tiny = WriteFile("$USERDATA$/tiny.z", "z")
tiny:writeByte(42)
tiny:close()
check("tiny compressed file is complete", fileSize("tiny.z") > 4 + 1, tostring(fileSize("tiny.z")))
local tr = ReadFile("$USERDATA$/tiny.z", "z")
check("tiny compressed round trip", tr:isOk() and tr:readByte() == 42)

-- Nothing written at all still makes a readable compressed file.
local none = WriteFile("$USERDATA$/empty.z", "z")
none:close()
check("empty compressed file opens", ReadFile("$USERDATA$/empty.z", "z"):isOk())

-- Rewriting a compressed file replaces the old one.
local again = WriteFile("$USERDATA$/tiny.z", "z")
again:writeByte(43)
again:close()
check("compressed rewrite", ReadFile("$USERDATA$/tiny.z", "z"):readByte() == 43)

-- A compressed write that cannot finish leaves the earlier file as it was: here the file
-- beside the target cannot be created because a folder of that name is in the way.
brindle.getUserFolderPath("tiny.z.partial")
local blocked = WriteFile("$USERDATA$/tiny.z", "z")
blocked:writeByte(44)
blocked:close()
check("failed compressed write keeps the old file", ReadFile("$USERDATA$/tiny.z", "z"):readByte() == 43)

-- Damaged compressed files are reported as not open.
writeRaw("damaged.z", "\16\0\0\0garbage that is no zlib stream")
check("damaged stream", ReadFile("$USERDATA$/damaged.z", "z"):isOk() == false)
writeRaw("huge.z", "\255\255\255\127\120\156\3\0\0\0\0\1")
check("length beyond what the data can hold", ReadFile("$USERDATA$/huge.z", "z"):isOk() == false)
writeRaw("short.z", "\1\0")
check("file shorter than its header", ReadFile("$USERDATA$/short.z", "z"):isOk() == false)
local good = io.open("tiny.z", "rb"):read("*a")
writeRaw("truncated.z", good:sub(1, #good - 2))
check("truncated stream", ReadFile("$USERDATA$/truncated.z", "z"):isOk() == false)
writeRaw("wronglength.z", "\2\0\0\0" .. good:sub(5))
check("stated length differs from the data", ReadFile("$USERDATA$/wronglength.z", "z"):isOk() == false)

-- Memory mode: the copy holds what was written so far and nothing later.
local mw = WriteFile(nil, "m")
mw:writeInt(11)
mw:writeString("mem")
local mr = ReadFile(mw, "m")
mw:writeInt(99)
check("memory copy open", mr:isOk())
check("memory copy int", mr:readInt() == 11)
check("memory copy string", mr:readString() == "mem")
check("later writes do not reach the copy", mr:readInt() == 0)
check("memory seek", (function() mr:seek(0); return mr:readInt() == 11 end)())
check("memory relative seek", (function() mr:seek(0); mr:seek(4, true); return mr:readString() == "mem" end)())
check("copy of a file-mode WriteFile is not open", ReadFile(WriteFile("$USERDATA$/m.dat"), "m"):isOk() == false)
local ok, err = pcall(ReadFile, "not a WriteFile", "m")
check("memory copy needs a WriteFile", not ok and tostring(err):find("WriteFile expected") ~= nil, tostring(err))

-- Missing files and closed objects answer nothing.
local missing = ReadFile("$USERDATA$/does-not-exist.dat")
check("missing isOk", missing:isOk() == false)
check("missing readInt", select("#", missing:readInt()) == 0)
check("missing readString", select("#", missing:readString()) == 0)
check("no arguments", ReadFile():isOk() == false)
local closed = WriteFile("$USERDATA$/closed.dat")
closed:close()
closed:writeInt(1)
check("write after close does nothing", fileSize("closed.dat") == 0)

check("tostring", tostring(ReadFile()):match("^ReadFile %(.+%)$") ~= nil)
collectgarbage()
print("files done")
