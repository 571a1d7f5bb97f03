/*
 * Wraps a UTF-16 text as the Lua userdata class WChar through Lunar. Each bound method reads its
 * arguments from index 1, because the thunk has already removed self. Text comes in from Lua
 * strings, numbers or other WChar values. It goes out as UTF-8, integers, numbers or new WChar
 * objects, which are pushed script-owned so the collector deletes them. find and sub count units
 * from 1 as Lua does, while charAt counts from 0.
 */
#include "script/CLuaWChar.h"

#include <climits>
#include <cstdlib>
#include <string>

#include "core/ILogger.h"

namespace kiln::lua {

// Used both as the registry key of the metatable and as the name of the global class table.
const char CLuaWChar::className[] = "WChar";

// registerClass walks this table until the {nullptr, nullptr} entry, so that entry must stay last.
const Lunar<CLuaWChar>::RegType CLuaWChar::methods[] = {
    {"append", &CLuaWChar::append},     {"length", &CLuaWChar::length},   {"equals", &CLuaWChar::equals},
    {"lessThan", &CLuaWChar::lessThan}, {"toString", &CLuaWChar::toString}, {"toInteger", &CLuaWChar::toInteger},
    {"toNumber", &CLuaWChar::toNumber}, {"toLower", &CLuaWChar::toLower}, {"find", &CLuaWChar::find},
    {"sub", &CLuaWChar::sub},           {"charAt", &CLuaWChar::charAt},   {nullptr, nullptr},
};

// The script's constructor arguments go straight to append, so WChar("a", 5) holds "a 5".
CLuaWChar::CLuaWChar(lua_State* L) {
    append(L);
}

CLuaWChar::~CLuaWChar() {
    trace("Lua wchar_t object was deleted: %s\n", utf16ToUtf8(m_text).c_str());
}

void CLuaWChar::push(lua_State* L, const stringw& text) {
    Lunar<CLuaWChar>::push(L, new CLuaWChar(text), true);
}

const stringw* CLuaWChar::toText(lua_State* L, int index) {
    CLuaWChar* w = Lunar<CLuaWChar>::test(L, index);
    return w ? &w->m_text : nullptr;
}

// Arguments are joined with one space. A value that is neither string, number nor WChar adds
// nothing but still gets its separator: append("a", true, "b") gives "a  b".
int CLuaWChar::append(lua_State* L) {
    int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        int type = lua_type(L, i);
        if (type == LUA_TSTRING || type == LUA_TNUMBER) {
            lua_pushvalue(L, i); // convert a copy: the argument itself stays a number
            size_t len = 0;
            // lua_tolstring turns a number into a string in place, which is why it works on the
            // pushed copy.
            const char* s = lua_tolstring(L, -1, &len);
            m_text += textToWide(std::string_view(s, len));
            lua_pop(L, 1);
        } else if (const stringw* other = toText(L, i)) {
            m_text += *other;
        }
        if (i < n)
            m_text.push_back(u' ');
    }
    return 0;
}

int CLuaWChar::length(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(m_text.size()));
    return 1;
}

int CLuaWChar::equals(lua_State* L) {
    // Any argument count other than exactly one, or a value that is not a WChar, gives false.
    const stringw* other = lua_gettop(L) == 1 ? toText(L, 1) : nullptr;
    lua_pushboolean(L, other && *other == m_text);
    return 1;
}

int CLuaWChar::lessThan(lua_State* L) {
    const stringw* other = lua_gettop(L) == 1 ? toText(L, 1) : nullptr;
    // Unit-wise comparison; a proper prefix is less. u16string's compare does exactly that.
    lua_pushboolean(L, other && m_text.compare(*other) < 0);
    return 1;
}

int CLuaWChar::toString(lua_State* L) {
    // UTF-8, so text typed into the GUI survives string operations and comes back intact.
    const std::string s = utf16ToUtf8(m_text);
    lua_pushlstring(L, s.data(), s.size());
    return 1;
}

namespace {
bool isWideSpace(char16_t c) {
    return c == u' ' || (c >= 0x09 && c <= 0x0D);
}

// The text as bytes for the C number parsers; units outside ASCII end any number there.
std::string asciiForParsing(const stringw& text) {
    std::string s;
    s.reserve(text.size());
    for (char16_t c : text)
        s.push_back(c < 0x80 && c != 0 ? static_cast<char>(c) : '\x01');
    return s;
}
} // namespace

// Examples: "  -12ab" gives -12, text with no digits gives 0, and "99999999999" gives INT_MAX.
int CLuaWChar::toInteger(lua_State* L) {
    // Leading white space, an optional sign, decimal digits; saturates like the C runtime.
    size_t i = 0;
    while (i < m_text.size() && isWideSpace(m_text[i]))
        ++i;
    bool negative = false;
    if (i < m_text.size() && (m_text[i] == u'+' || m_text[i] == u'-'))
        negative = m_text[i++] == u'-';
    long long value = 0;
    bool overflow = false;
    for (; i < m_text.size() && m_text[i] >= u'0' && m_text[i] <= u'9'; ++i) {
        value = value * 10 + (m_text[i] - u'0');
        // The loop stops once the value passes INT_MAX + 1. That still lets "-2147483648" through
        // exactly, and it keeps a long run of digits from overflowing the long long.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            overflow = true;
            break;
        }
    }
    long long result = negative ? -value : value;
    if (overflow || result > INT_MAX)
        result = negative ? INT_MIN : INT_MAX;
    if (result < INT_MIN)
        result = INT_MIN;
    lua_pushinteger(L, static_cast<lua_Integer>(result));
    return 1;
}

int CLuaWChar::toNumber(lua_State* L) {
    std::string s = asciiForParsing(m_text);
    // strtod parses only the leading number, so "3.5kg" gives 3.5 and text with no number gives 0.
    double d = std::strtod(s.c_str(), nullptr);
    // The double is narrowed to float before it is pushed, so the result has float precision.
    lua_pushnumber(L, static_cast<float>(d));
    return 1;
}

// Only ASCII A to Z are changed, and the result is a new WChar that leaves this one untouched.
int CLuaWChar::toLower(lua_State* L) {
    stringw lowered = m_text;
    for (char16_t& c : lowered)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    push(L, lowered);
    return 1;
}

// Returns the first and last unit of the match, 1-based and inclusive. For example, "abcabc"
// searched for "bc" from 3 searches from offset 2, finds offset 4 and returns 5, 6.
int CLuaWChar::find(lua_State* L) {
    const stringw* needle = lua_gettop(L) >= 1 ? toText(L, 1) : nullptr;
    // A start that is not a number reads as 0, which the check below treats as not found.
    lua_Integer start = lua_isnoneornil(L, 2) ? 1 : lua_tointeger(L, 2);
    // A start before the text or an empty needle has no sensible answer: not found.
    if (!needle || needle->empty() || start < 1 || static_cast<size_t>(start) > m_text.size()) {
        lua_pushnil(L);
        lua_pushnil(L);
        return 2;
    }
    size_t at = m_text.find(*needle, static_cast<size_t>(start - 1));
    if (at == stringw::npos) {
        lua_pushnil(L);
        lua_pushnil(L);
        return 2;
    }
    lua_pushinteger(L, static_cast<lua_Integer>(at + 1));
    lua_pushinteger(L, static_cast<lua_Integer>(at + needle->size()));
    return 2;
}

// Example: "hello":sub(2, 3) takes two units from offset 1 and gives "el".
int CLuaWChar::sub(lua_State* L) {
    // Only 1 <= i <= j <= length selects units; every other form gives the empty text rather
    // than reading outside it.
    stringw result;
    if (lua_gettop(L) >= 2) {
        lua_Integer i = lua_tointeger(L, 1);
        lua_Integer j = lua_tointeger(L, 2);
        lua_Integer len = static_cast<lua_Integer>(m_text.size());
        if (i >= 1 && i <= j && j <= len)
            result = m_text.substr(static_cast<size_t>(i - 1), static_cast<size_t>(j - i + 1));
    }
    push(L, result);
    return 1;
}

// The index is 0-based. A negative or past-the-end index gives 0, and a missing argument gives
// nil.
int CLuaWChar::charAt(lua_State* L) {
    if (lua_gettop(L) < 1) {
        lua_pushnil(L);
        return 1;
    }
    lua_Integer i = lua_tointeger(L, 1);
    int unit = i >= 0 && static_cast<size_t>(i) < m_text.size() ? m_text[static_cast<size_t>(i)] : 0;
    lua_pushinteger(L, unit);
    return 1;
}

} // namespace kiln::lua
