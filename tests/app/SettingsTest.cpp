/*
 * Tests two layers of settings reading. CSystemConfig reads the settings block of marrow.cfg
 * through a file system object and falls back to 800x600, windowed, DX9, script warnings on and a
 * headless frame rate of 60. CConfiguration is the block parser it is checked against, with
 * escapes, integer reading, setters and text decoding. Each CSystemConfig test writes its file
 * into a fresh TempDir, constructs the config, drops its own file system reference right away, and
 * only then queries the getters. Warnings are checked through LogCapture, each line beginning with
 * the file path.
 */
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/CConfiguration.h"
#include "app/CSystemConfig.h"
#include "io/IFileSystem.h"
#include "io/LogCapture.h"
#include "io/TempDir.h"
#include "io/ZipBuilder.h"

using kiln::game::CConfiguration;
using marrow::settings::CSystemConfig;
using marrow::test::TempDir;

namespace {
// Builds a UTF-16 little-endian file: the byte order mark FF FE, then each code unit low byte
// first, so u'A' (0x0041) becomes 0x41, 0x00.
std::string utf16File(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// Compared field by field, so that a failure names the value that differs.
struct Settings {
    int width;
    int height;
    bool fullscreen;
    std::u16string driver;
};

// With writeFile false nothing is written, so the config is built on a path that does not exist.
Settings settingsFrom(const std::string& bytes, bool writeFile = true) {
    TempDir dir;
    if (writeFile) {
        EXPECT_TRUE(marrow::test::writeBytes(dir / "marrow.cfg", bytes));
    }
    kiln::io::IFileSystem* fs = kiln::io::createFileSystem();
    CSystemConfig config(fs, dir / "marrow.cfg");
    fs->drop();
    const kiln::Size2i size = config.getScreenSize();
    return {size.width, size.height, config.isFullscreen(), config.getDriver()};
}
} // namespace

TEST(SystemConfig, ReadsSettingsAndFillsDefaults) {
    struct Case {
        const char* what;
        std::string file;
        Settings expected;
    };
    // Width and height fall back together: in "zero" the valid height 768 is lost with the bad
    // width. A leading number is enough ("1024px" gives 1024). Spaces before ';' stay in the value
    // ("DX9 "). Only the first settings block counts. A character that is illegal in a key stops
    // the parse: keys before it stay and later ones are lost. In UTF-16, a stray final byte is
    // ignored and text after a zero unit is never parsed, so the unclosed "junk{" does not undo
    // fullscreen.
    const Case cases[] = {
        {"size only", "settings { screenWidth = 1024; screenHeight = 768; }", {1024, 768, false, u"DX9"}},
        {"everything", "settings{screenWidth=1280;screenHeight=720;fullscreen=1;driver=OpenGL;}",
         {1280, 720, true, u"OpenGL"}},
        {"odd width", "settings { screenWidth = 1025; screenHeight = 768; }", {800, 600, false, u"DX9"}},
        {"odd height", "settings { screenWidth = 1024; screenHeight = 767; }", {800, 600, false, u"DX9"}},
        {"zero", "settings { screenWidth = 0; screenHeight = 768; }", {800, 600, false, u"DX9"}},
        {"negative", "settings { screenWidth = -1024; screenHeight = 768; }", {800, 600, false, u"DX9"}},
        {"not a number", "settings { screenWidth = wide; screenHeight = 768; }", {800, 600, false, u"DX9"}},
        {"height missing", "settings { screenWidth = 1024; }", {800, 600, false, u"DX9"}},
        {"number with tail", "settings { screenWidth = 1024px; screenHeight = 768 ; }", {1024, 768, false, u"DX9"}},
        {"trailing space kept", "settings { driver = DX9 ; }", {800, 600, false, u"DX9 "}},
        {"NULL driver", "settings { driver = NULL; }", {800, 600, false, u"NULL"}},
        {"second block ignored",
         "settings { screenWidth = 640; screenHeight = 480; }\nsettings { screenWidth = 1920; screenHeight = 1080; "
         "fullscreen = 1; }",
         {640, 480, false, u"DX9"}},
        {"illegal key character loses the rest",
         "settings { screenWidth = 1024; screen_Height = 768; fullscreen = 1; }", {800, 600, false, u"DX9"}},
        {"values before the error stay",
         "settings { fullscreen = 1; driver = OpenGL; screen-Width = 1024; }", {800, 600, true, u"OpenGL"}},
        {"comments and blanks in names",
         "# display\r\nsett ings # the block\n{\n\tscreen Width = 1600; # wide\n screenHeight=\t900;\n}\n",
         {1600, 900, false, u"DX9"}},
        {"empty file body", std::string("\0\0", 2), {800, 600, false, u"DX9"}},
        {"one byte", "s", {800, 600, false, u"DX9"}},
        {"UTF-16 with byte order mark",
         utf16File(u"settings { screenWidth = 1024; screenHeight = 768; driver = DX9 ; }"), {1024, 768, false, u"DX9 "}},
        {"UTF-16 odd size", utf16File(u"settings { screenWidth = 1024; screenHeight = 768; }") + "x",
         {1024, 768, false, u"DX9"}},
        {"empty UTF-16", "\xFF\xFE", {800, 600, false, u"DX9"}},
        {"UTF-16 ends at a zero unit", utf16File(std::u16string(u"settings { fullscreen = 1; }\0junk{", 35)),
         {800, 600, true, u"DX9"}},
    };
    // Each case gets its own directory, so no file is left over from the case before.
    for (const Case& c : cases) {
        const Settings s = settingsFrom(c.file);
        EXPECT_EQ(s.width, c.expected.width) << c.what;
        EXPECT_EQ(s.height, c.expected.height) << c.what;
        EXPECT_EQ(s.fullscreen, c.expected.fullscreen) << c.what;
        EXPECT_EQ(s.driver, c.expected.driver) << c.what;
    }
    // A missing file is not an error: every getter gives its default.
    const Settings missing = settingsFrom("", false);
    EXPECT_EQ(missing.width, 800);
    EXPECT_EQ(missing.height, 600);
    EXPECT_FALSE(missing.fullscreen);
    EXPECT_EQ(missing.driver, u"DX9");
}

// This parse is stricter than the screen size: "30fps" falls back to 60 though "1024px" reads as
// 1024. A value past int falls back too, where getInt clamps to INT_MAX. Zero is kept and a
// trailing space is accepted.
TEST(SystemConfig, HeadlessFrameRateIsAWholeNumberOrSixty) {
    const struct {
        const char* file;
        int expected;
    } cases[] = {
        {"settings { driver = NULL; }", 60},
        {"settings { headlessFrameRate = 30; }", 30},
        {"settings { headlessFrameRate = 0; }", 0},
        {"settings { headlessFrameRate = 20 ; }", 20},
        {"settings { headlessFrameRate = -5; }", 60},
        {"settings { headlessFrameRate = fast; }", 60},
        {"settings { headlessFrameRate = 30fps; }", 60},
        {"settings { headlessFrameRate = ; }", 60},
        {"settings { headlessFrameRate = 99999999999; }", 60},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ASSERT_TRUE(marrow::test::writeBytes(dir / "marrow.cfg", c.file));
        kiln::io::IFileSystem* fs = kiln::io::createFileSystem();
        const CSystemConfig config(fs, dir / "marrow.cfg");
        fs->drop();
        EXPECT_EQ(config.getHeadlessFrameRate(), c.expected) << c.file;
    }
}

// Mistakes in the file are named with their line at start; a missing ';' no longer loses the
// keys after it.
TEST(SystemConfig, MistakesAreNamedWithTheirLine) {
    const struct {
        const char* what;
        const char* file;
        std::vector<std::string> warnings; // each after "<path>:"
        Settings expected;
    } cases[] = {
        {"clean file", "settings\n{\n screenWidth = 640;\n screenHeight = 480;\n driver = OpenGL;\n}\n", {},
         {640, 480, false, u"OpenGL"}},
        {"unknown key", "settings\n{\n screenWidht = 640;\n screenHeight = 480;\n}\n",
         {"3: unknown key \"screenWidht\" in settings"}, {800, 600, false, u"DX9"}},
        {"missing semicolon keeps the later keys",
         "settings\n{\n screenWidth = 640\n screenHeight = 480;\n fullscreen = 1;\n}\n",
         {"3: the value of screenWidth has no ';' at its end"}, {640, 480, true, u"DX9"}},
        {"missing semicolon before the closing brace", "settings\n{\n screenWidth = 640;\n screenHeight = 480\n}\n",
         {"4: the value of screenHeight has no ';' at its end"}, {640, 480, false, u"DX9"}},
        {"unknown driver", "settings\n{\n\n driver = Vulkan;\n}\n", {"4: driver \"Vulkan\" is not OpenGL, DX9 or NULL"},
         {800, 600, false, u"Vulkan"}},
        {"syntax error names its line", "settings\n{\n fullscreen = 1;\n screen-Width = 1024;\n}\n",
         {"4: "}, {800, 600, true, u"DX9"}},
        {"the game's own blocks are not checked", "update\n{\n server = ;\n port = 8000;\n}\n", {},
         {800, 600, false, u"DX9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(marrow::test::writeBytes(dir / "marrow.cfg", c.file));
        marrow::test::LogCapture log;
        kiln::io::IFileSystem* fs = kiln::io::createFileSystem();
        const CSystemConfig config(fs, dir / "marrow.cfg");
        fs->drop();
        // The count must match exactly, so the clean file and the game's own blocks must log
        // nothing; on a mismatch the first logged line is shown.
        ASSERT_EQ(log.lines().size(), c.warnings.size()) << (log.lines().empty() ? "" : log.lines()[0]);
        // rfind at position 0 only matches at the start, so this is a prefix test; "4: " in the
        // syntax error case checks only the line number.
        for (size_t i = 0; i < c.warnings.size(); ++i)
            EXPECT_EQ(log.lines()[i].rfind(std::string(dir / "marrow.cfg") + ":" + c.warnings[i], 0), 0u)
                << log.lines()[i];
        EXPECT_EQ(config.getScreenSize(), kiln::Size2i(c.expected.width, c.expected.height));
        EXPECT_EQ(config.isFullscreen(), c.expected.fullscreen);
        EXPECT_EQ(config.getDriver(), c.expected.driver);
    }
}

// Only an explicit 0 turns them off; a file without the key leaves them on.
TEST(SystemConfig, ScriptWarningsAreOnUnlessTurnedOff) {
    const struct {
        const char* file;
        bool on;
    } cases[] = {
        {"settings { driver = NULL; }", true},
        {"settings { scriptWarnings = 1; }", true},
        {"settings { scriptWarnings = 0; }", false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ASSERT_TRUE(marrow::test::writeBytes(dir / "marrow.cfg", c.file));
        kiln::io::IFileSystem* fs = kiln::io::createFileSystem();
        const CSystemConfig config(fs, dir / "marrow.cfg");
        fs->drop();
        EXPECT_EQ(config.areScriptWarningsOn(), c.on) << c.file;
    }
}

TEST(SystemConfig, UnreadableFileGivesDefaults) {
    // A folder where the file should be: it exists, yet cannot be read.
    TempDir dir;
    // existFile still reports the folder as present, so this checks that a failed read, and not
    // only a missing file, gives defaults.
    ASSERT_EQ(mkdir((dir / "marrow.cfg").c_str(), 0755), 0);
    kiln::io::IFileSystem* fs = kiln::io::createFileSystem();
    ASSERT_TRUE(fs->existFile(dir / "marrow.cfg", false));
    CSystemConfig config(fs, dir / "marrow.cfg");
    fs->drop();
    EXPECT_EQ(config.getScreenSize(), kiln::Size2i(800, 600));
    EXPECT_FALSE(config.isFullscreen());
    EXPECT_EQ(config.getDriver(), u"DX9");
}

TEST(Configuration, ValuesCommentsAndEscapes) {
    // The null file system is never used, because only parse is called here.
    CConfiguration cfg(nullptr);
    // Values in this check: '#' inside a value is kept along with the spaces before ';', and
    // spaces after '=' are dropped. "\;" gives ';', a backslash before any other character is
    // kept, and the tab in "tab\there" (a C++ escape) is dropped.
    ASSERT_TRUE(cfg.parse(u"b { a =   x # not a comment ; b = one\\;two; c = back\\slash; d = tab\there; e=; }"));
    EXPECT_EQ(cfg.getString(u"b:a"), u"x # not a comment ");
    EXPECT_EQ(cfg.getString(u"b:b"), u"one;two");
    EXPECT_EQ(cfg.getString(u"b:c"), u"back\\slash");
    EXPECT_EQ(cfg.getString(u"b:d"), u"tabhere");
    EXPECT_TRUE(cfg.has(u"b:e"));
    EXPECT_EQ(cfg.getString(u"b:e"), u"");
    EXPECT_FALSE(cfg.has(u"b:z"));
    // Lookups use "block:key"; "ba" has no colon and finds nothing.
    EXPECT_FALSE(cfg.has(u"B:a")); // names are case-sensitive
    EXPECT_FALSE(cfg.has(u"ba"));

    // A repeated key keeps its first place and takes the last value.
    CConfiguration again(nullptr);
    // x appears twice yet the block holds two pairs, and x reads 3.
    ASSERT_TRUE(again.parse(u"k { x = 1; y = 2; x = 3; }"));
    ASSERT_EQ(again.getBlockCount(), 1u);
    ASSERT_EQ(again.getBlock(0).getPairs().size(), 2u);
    EXPECT_EQ(again.getString(u"k:x"), u"3");

    // Whatever follows the entries up to the closing brace is skipped; a stray character is not.
    CConfiguration broken(nullptr);
    // parse reports false, yet block a, read before the stray '}', is kept.
    EXPECT_FALSE(broken.parse(u"a { x = 1; } } b { y = 2; }"));
    EXPECT_EQ(broken.getString(u"a:x"), u"1");
    EXPECT_FALSE(broken.has(u"b:y"));
    // In order: a value with no ';', a key with no '=', a name with no '{', a block with no '}',
    // and '!' in a block name.
    for (const char16_t* bad : {u"a { x = 1", u"a { x ", u"a ", u"a { x = 1; ", u"a! { }"}) {
        CConfiguration c(nullptr);
        EXPECT_FALSE(c.parse(bad)) << std::string(bad, bad + std::char_traits<char16_t>::length(bad));
    }
    CConfiguration empty(nullptr);
    // Whitespace and a comment alone parse as success with no blocks.
    EXPECT_TRUE(empty.parse(u"  # only a comment\n\t"));
    EXPECT_EQ(empty.getBlockCount(), 0u);
}

TEST(Configuration, IntegersAndSetters) {
    CConfiguration cfg(nullptr);
    // getInt reads an optional sign and then digits: "42abc" gives 42, "+3" gives 3, and "- 5"
    // gives 0 because of the space. "99999999999" clamps to INT_MAX. f holds "; " and gives 0, as
    // do a word and a missing key.
    ASSERT_TRUE(cfg.parse(u"n { a = 42abc; b = -7; c = +3; d = abc; e = 99999999999; f = \\; ; g = - 5; }"));
    const std::pair<const char16_t*, int> cases[] = {
        {u"n:a", 42}, {u"n:b", -7}, {u"n:c", 3}, {u"n:d", 0}, {u"n:e", INT_MAX}, {u"n:f", 0}, {u"n:g", 0}, {u"n:none", 0},
    };
    for (auto [key, value] : cases)
        EXPECT_EQ(cfg.getInt(key), value);

    // setInt stores the number as text, so getString reads it back.
    cfg.setInt(u"n:a", -12);
    EXPECT_EQ(cfg.getString(u"n:a"), u"-12");
    // An unknown block name appends a new block after the existing one, at index 1.
    cfg.setString(u"new:key", u"v");
    EXPECT_EQ(cfg.getBlockCount(), 2u);
    EXPECT_EQ(cfg.getBlock(1).getName(), u"new");
    // Neither an empty block name nor a key without a colon adds a block.
    cfg.setString(u":key", u"v"); // no block is made without a name
    cfg.setString(u"nocolon", u"v");
    EXPECT_EQ(cfg.getBlockCount(), 2u);
}

TEST(Configuration, DecodesWindowsCodePageAndStopsAtZero) {
    bool ok = false;
    // Not valid UTF-8, so read as Windows-1252: 0x80, 0xE9 and 0x9F decode to U+20AC, U+00E9 and
    // U+0178, and decoding stops at the zero byte, dropping 'z'.
    const uint8_t bytes[] = {'a', 0x80, 0xE9, 0x9F, 0, 'z'};
    EXPECT_EQ(CConfiguration::decode(bytes, sizeof bytes, ok), u"a\u20AC\u00E9\u0178");
    EXPECT_TRUE(ok);
    // A single byte sets ok to false, as in the "one byte" case where CSystemConfig gives
    // defaults.
    CConfiguration::decode(bytes, 1, ok);
    EXPECT_FALSE(ok);
    // A file that is valid UTF-8 is read as UTF-8 (what editors save today).
    const uint8_t utf8[] = {'F', 'r', 'a', 'n', 0xC3, 0xA7, 'a', 'i', 's', 0xE2, 0x82, 0xAC};
    EXPECT_EQ(CConfiguration::decode(utf8, sizeof utf8, ok), u"Fran\u00E7ais\u20AC");
    EXPECT_TRUE(ok);
}

TEST(Configuration, LoadThroughTheFileSystem) {
    TempDir dir;
    kiln::io::IFileSystem* fs = kiln::io::createFileSystem();
    // Registering .pak as an archive lets a path run through game.pak to the entry inside it.
    fs->addArchiveExtension(".pak");
    fs->setAlias("$GAME_RESOURCES$", dir.path());
    // Method 8 is deflate, so the entry is read compressed.
    ASSERT_TRUE(marrow::test::writeBytes(dir / "game.pak", marrow::test::buildZip({{.name = "a.cfg", .data = "x { k = v; }", .method = 8}})));
    ASSERT_TRUE(marrow::test::writeBytes(dir / "bad.cfg", "x { k = v; } ?"));

    CConfiguration packed(fs);
    EXPECT_TRUE(packed.load("$GAME_RESOURCES$/game.pak/a.cfg"));
    EXPECT_EQ(packed.getString(u"x:k"), u"v");
    CConfiguration bad(fs);
    // load fails on the stray '?', yet the block parsed before it keeps its value.
    EXPECT_FALSE(bad.load("$GAME_RESOURCES$/bad.cfg"));
    EXPECT_EQ(bad.getString(u"x:k"), u"v");
    CConfiguration missing(fs);
    EXPECT_FALSE(missing.load("$GAME_RESOURCES$/none.cfg"));
    CConfiguration noFs(nullptr);
    EXPECT_FALSE(noFs.load("x"));
    fs->drop();
}
