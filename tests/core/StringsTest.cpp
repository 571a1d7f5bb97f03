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
    // Byte-wise conversions: Latin-1 one way (no sign extension: 0xE9 is U+00E9), low byte the other.
    EXPECT_EQ(narrowToWide("a\xE9\xFF"), std::u16string(u"a\u00E9\u00FF"));
    EXPECT_EQ(wideToNarrow(u"a\xFFE9\x0141"), "a\xE9\x41");
    EXPECT_EQ(toLower("MiXeD\xC9"), "mixed\xC9");
}

// Text from scripts and files: valid UTF-8 decodes as UTF-8, anything else is Latin-1 byte by byte.
TEST(Strings, TextToWideTakesUtf8OrElseLatin1) {
    const struct {
        const char* name;
        std::string in;
        bool utf8;
        std::u16string out;
    } cases[] = {
        {"ascii", "Cafe", true, u"Cafe"},
        {"UTF-8 accent", "Caf\xC3\xA9", true, u"Caf\u00E9"},
        {"UTF-8 euro and Latin Extended-A", "\xE2\x82\xAC\xC5\x93", true, u"\u20AC\u0153"},
        {"UTF-8 beyond the BMP", "\xF0\x9F\x98\x80", true, u"\xD83D\xDE00"},
        {"Latin-1 accent", "Caf\xE9", false, u"Caf\u00E9"},
        {"Latin-1 pair that looks like a lead byte", "\xC3(", false, u"\u00C3("},
        {"cut short", "a\xE2\x82", false, u"a\u00E2\u0082"},
        {"overlong", "\xC0\xAF", false, u"\u00C0\u00AF"},
        {"encoded surrogate", "\xED\xA0\xBD", false, u"\u00ED\u00A0\u00BD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, u"\u00F4\u0090\u0080\u0080"},
        {"empty", "", true, u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidUtf8(c.in), c.utf8) << c.name;
        EXPECT_EQ(textToWide(c.in), c.out) << c.name;
    }
    // Round trip through UTF-8 for every Latin-1 and Latin Extended-A character.
    for (char16_t u = 0xA0; u <= 0x17F; ++u)
        EXPECT_EQ(textToWide(utf16ToUtf8(std::u16string(1, u))), std::u16string(1, u)) << int(u);
}
