#include <gtest/gtest.h>

#include "core/Strings.h"

using namespace kiln;

TEST(Strings, Utf8ToUtf16) {
    const struct {
        const char* name;
        std::string in;
        std::u16string out;
    } cases[] = {
        {"ascii", "Az9", u"Az9"},
        {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
        {"four bytes: a surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"cut short", "a\xE2\x82", u"a\xFFFD\xFFFD"},
        {"stray continuation", "\x80z", u"\xFFFDz"},
        {"overlong slash", "\xC0\xAF", u"\xFFFD\xFFFD"},
        {"overlong three bytes", "\xE0\x80\x80", u"\xFFFD\xFFFD\xFFFD"},
        // An encoded surrogate is not UTF-8; two of them must not forge a pair.
        {"encoded surrogates", "\xED\xA0\xBD\xED\xB8\x80", std::u16string(6, u'\xFFFD')},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\xFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8ToUtf16(c.in), c.out) << c.name;
}

TEST(Strings, Utf16ToUtf8AndNarrowing) {
    EXPECT_EQ(utf16ToUtf8(u"\u00E9\xD83D\xDE00"), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD"); // lone surrogate
    // Byte-wise conversions: sign extension one way, low byte the other.
    EXPECT_EQ(narrowToWide("a\xE9"), std::u16string(u"a\xFFE9"));
    EXPECT_EQ(wideToNarrow(u"a\xFFE9\x0141"), "a\xE9\x41");
    EXPECT_EQ(toLower("MiXeD\xC9"), "mixed\xC9");
}
