-- WChar, the wide-string value. Prints "FAIL ..." per mismatch and "wchar done" at the end.
local function check(name, cond, detail)
    if not cond then print("FAIL " .. name .. (detail and (": " .. detail) or "")) end
end
local W = WChar

check("append with numbers", W("a", 1, 2.5):toString() == "a 1 2.5", W("a", 1, 2.5):toString())
check("append skips other values but keeps the space", W("a", {}, "b"):toString() == "a  b")
check("new in method form", W:new("x", "y"):toString() == "x y")
check("WChar of WChar", W(W("in"), "out"):toString() == "in out")
local w = W("ab")
w:append("c", 7)
check("append method", w:toString() == "abc 7")
check("empty", W():length() == 0 and W():toString() == "")
-- How bytes become characters: a string that is valid UTF-8 is read as UTF-8, any other keeps
-- one character per byte, read as Latin-1 (no sign extension). toString gives UTF-8.
local texts = {
    -- name, bytes, length, code of character 0-based index, that code, toString
    {"UTF-8 Cafe with acute", "Caf\195\169", 4, 3, 0xE9, "Caf\195\169"},
    {"UTF-8 euro", "\226\130\172", 1, 0, 0x20AC, "\226\130\172"},
    {"UTF-8 Latin Extended-A", "\197\147", 1, 0, 0x153, "\197\147"},
    {"UTF-8 beyond the BMP is a surrogate pair", "\240\159\152\128", 2, 0, 0xD83D, "\240\159\152\128"},
    {"Latin-1 Cafe with acute", "Caf\233", 4, 3, 0xE9, "Caf\195\169"},
    {"Latin-1 byte 0x80 is not sign-extended", "\200", 1, 0, 0xC8, "\195\136"},
    {"Latin-1 byte 0xFF", "a\255", 2, 1, 0xFF, "a\195\191"},
    {"broken UTF-8 reads as Latin-1", "\226\130", 2, 1, 0x82, "\195\162\194\130"},
}
for _, t in ipairs(texts) do
    local w = W(t[2])
    check(t[1] .. " length", w:length() == t[3], tostring(w:length()))
    check(t[1] .. " character", w:charAt(t[4]) == t[5], tostring(w:charAt(t[4])))
    check(t[1] .. " toString", w:toString() == t[6], w:toString())
end
check("UTF-8 and Latin-1 spellings are equal", W("Caf\195\169"):equals(W("Caf\233")))
check("each argument decodes on its own", W("\195", "\169"):length() == 3)

check("length", W("abc"):length() == 3)
check("equals", W("abc"):equals(W("abc")) and not W("abc"):equals(W("abd")))
check("equals needs exactly one WChar", W("a"):equals() == false and W("a"):equals(W("a"), W("a")) == false)
check("equals of a plain string", W("a"):equals("a") == false)
check("lessThan prefix", W("ab"):lessThan(W("abc")) == true and W("abc"):lessThan(W("ab")) == false)
check("lessThan unit", W("abc"):lessThan(W("abd")) and not W("abd"):lessThan(W("abc")))
check("lessThan equal", W("abc"):lessThan(W("abc")) == false)
check("lessThan without argument", W("a"):lessThan() == false)

check("toInteger", W("  -42xyz"):toInteger() == -42 and W("abc"):toInteger() == 0)
check("toInteger saturates", W("99999999999"):toInteger() == 2147483647)
check("toNumber is a 32-bit float", W("0.1"):toNumber() == 0.10000000149011612, string.format("%.17g", W("0.1"):toNumber()))
check("toNumber of text", W("x"):toNumber() == 0)
check("toLower", W("AbC-Z"):toLower():toString() == "abc-z")

local a, b = W("abc"):find(W("bc"))
check("find", a == 2 and b == 3)
a, b = W("abc"):find(W("x"))
check("find missing", a == nil and b == nil)
a, b = W("abcabc"):find(W("bc"), 3)
check("find from start", a == 5 and b == 6)
a, b = W("abc"):find(W("c"), nil)
check("find with nil start", a == 3 and b == 3)
check("find without arguments", select("#", W("abc"):find()) == 2 and W("abc"):find() == nil)
-- Forms that would read outside the text answer "not found".
a, b = W("abc"):find(W("a"), 0)
check("find with start 0", a == nil and b == nil)
a, b = W("abc"):find(W("a"), -5)
check("find with negative start", a == nil and b == nil)
a, b = W("abc"):find(W(""))
check("find of empty needle", a == nil and b == nil)
a, b = W("abc"):find(W("c"), 4)
check("find past the end", a == nil and b == nil)
a, b = W("ab"):find(W("abc"))
check("find of longer needle", a == nil and b == nil)

check("sub", W("abc"):sub(2, 3):toString() == "bc")
check("sub whole", W("abc"):sub(1, 3):toString() == "abc")
check("sub one unit", W("abc"):sub(2, 2):toString() == "b")
-- Forms that would read outside the text give the empty text.
local outside = { {2}, {0}, {-1}, {0, 2}, {-3, 2}, {2, 4}, {1, 100}, {3, 2}, {} }
for _, args in ipairs(outside) do
    local r = W("abc"):sub(unpack(args))
    check("sub(" .. table.concat(args, ",") .. ")", r:length() == 0, r:toString())
end

check("charAt", W("abc"):charAt(0) == 97 and W("abc"):charAt(2) == 99)
check("charAt out of range", W("abc"):charAt(3) == 0 and W("abc"):charAt(-1) == 0)
check("charAt without argument", W("abc"):charAt() == nil)

check("tostring", tostring(W("a")):match("^WChar %(.+%)$") ~= nil)
check("metatable is the class", getmetatable(W("a")) == WChar)
local ok, err = pcall(W("a").length, {})
check("wrong self", not ok and tostring(err):find("WChar expected") ~= nil, tostring(err))

collectgarbage()
print("wchar done")
