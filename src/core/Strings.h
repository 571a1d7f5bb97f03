#pragma once
#include <string>
#include <string_view>

namespace kiln {

// Narrow strings are byte strings; wide strings are UTF-16 units, as scripts and the GUI see them.
using stringc = std::string;
using stringw = std::u16string;

// One unit per byte, read as Latin-1 (0..255). Widening with sign extension would turn
// 0xE9 (é) into U+FFE9, a different character.
inline stringw narrowToWide(std::string_view s) {
    stringw out;
    out.reserve(s.size());
    for (char c : s)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

// Keeps the low byte of each unit.
inline stringc wideToNarrow(std::u16string_view s) {
    stringc out;
    out.reserve(s.size());
    for (char16_t c : s)
        out.push_back(static_cast<char>(c & 0xFF));
    return out;
}

// Proper UTF-8 <-> UTF-16 conversion for text that crosses the platform boundary (SDL text
// input, clipboard, window captions). Invalid sequences become U+FFFD.
stringw utf8ToUtf16(std::string_view s);
stringc utf16ToUtf8(std::u16string_view s);

// True when the bytes are well-formed UTF-8 (no overlong forms, no encoded surrogates).
bool isValidUtf8(std::string_view s);

// Text that a script or a text file hands to the engine: valid UTF-8 is decoded as UTF-8
// (what every modern editor saves), any other byte string keeps one character per byte,
// read as Latin-1.
stringw textToWide(std::string_view s);

inline stringc toLower(std::string_view s) {
    stringc out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The text without the white space (space, tab, line breaks) at its two ends.
inline stringc trimmed(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    size_t b = 0, e = s.size();
    while (b < e && space(s[b]))
        ++b;
    while (e > b && space(s[e - 1]))
        --e;
    return stringc(s.substr(b, e - b));
}

} // namespace kiln
