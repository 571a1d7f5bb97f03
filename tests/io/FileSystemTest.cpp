/*
 * Tests the engine file system against a real temporary folder: alias expansion, archive path
 * detection, reading members of .pak and .zip archives, case-forgiving disk lookup, writing,
 * renaming, removing, making folders, zlib buffers, file listings, working-directory changes and
 * XML. The fixture makes one CFileSystem per test, adds .pak as an archive extension and points
 * $GAME_RESOURCES$ at the test's TempDir, so aliased test paths are expanded before they reach
 * disk. makeGame lays out a small game under marrow/ whose info.pak holds a main.lua sharing its
 * name with a disk script. Several tests count "Opening zip file" log lines to tell when an
 * archive is opened and when it is reused.
 */
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "io/CFileSystem.h"
#include "io/LogCapture.h"
#include "io/TempDir.h"
#include "io/ZipBuilder.h"

using namespace kiln::io;
using brindle::io::CFileSystem;
using marrow::test::buildZip;
using marrow::test::TempDir;
using marrow::test::writeBytes;

namespace {
// Sizes the string to the file, then shrinks it to what read returned, so a short read leaves no
// trailing zeros.
std::string readAll(IReadFile* f) {
    std::string s(static_cast<size_t>(f->getSize()), '\0');
    s.resize(static_cast<size_t>(f->read(s.data(), f->getSize())));
    return s;
}

// Opens, reads whole and drops; "<null>" when it does not open.
std::string contentOf(IFileSystem* fs, const std::string& name) {
    IReadFile* f = fs->createAndOpenFile(name);
    if (!f)
        return "<null>";
    std::string s = readAll(f);
    f->drop();
    return s;
}

// Every test that changes the process's directory puts it back.
class FileSystemTest : public testing::Test {
protected:
    // getcwd writes into a 4096-byte buffer; a longer path fails the assert and so the test.
    void SetUp() override {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        m_cwd = buf;
        m_fs = new CFileSystem();
        // Adding .pak lets paths such as marrow/info.pak/x be split at the archive, and the alias
        // sends aliased paths into this test's temporary folder.
        m_fs->addArchiveExtension(".pak");
        m_fs->setAlias("$GAME_RESOURCES$", m_dir.path());
    }
    void TearDown() override {
        // The file system is dropped before the directory is restored.
        m_fs->drop();
        ASSERT_EQ(chdir(m_cwd.c_str()), 0);
    }
    // Path.lua is capitalised so tests can check that member names must match exactly; two members
    // use zip method 8 (deflate) and one uses the builder's default.
    void makeGame() {
        std::filesystem::create_directories(m_dir / "marrow/levels");
        ASSERT_TRUE(writeBytes(m_dir / "marrow/main.lua", "disk main"));
        ASSERT_TRUE(writeBytes(m_dir / "marrow/util.lua", "disk util"));
        ASSERT_TRUE(writeBytes(m_dir / "marrow/readme.txt", "text"));
        ASSERT_TRUE(writeBytes(m_dir / "marrow/levels/One.LVL", "level one"));
        ASSERT_TRUE(writeBytes(m_dir / "marrow/info.pak",
                               buildZip({{.name = "main.lua", .data = "packed main", .method = 8},
                                         {.name = "scripts/ai.lua", .data = "packed ai"},
                                         {.name = "scripts/Path.lua", .data = "packed path", .method = 8}})));
    }

    TempDir m_dir;
    CFileSystem* m_fs = nullptr;
    std::string m_cwd;
};
} // namespace

// $SAVE$ refers to another alias and expands through it; $LOOP$ refers to itself and $A$ and $B$
// to each other, to check that expansion ends.
TEST_F(FileSystemTest, AliasExpansion) {
    m_fs->setAlias("$GAME_RESOURCES$", "C:/g");
    m_fs->setAlias("$SAVE$", "$GAME_RESOURCES$/save");
    m_fs->setAlias("$LOOP$", "$LOOP$/x");
    m_fs->setAlias("$A$", "$B$a");
    m_fs->setAlias("$B$", "$A$b");
    const std::pair<const char*, const char*> cases[] = {
        {"$GAME_RESOURCES$/a.txt", "C:/g/a.txt"},
        {"x/$GAME_RESOURCES$/a.txt", "C:/g/a.txt"}, // text in front of the alias goes
        {"$NOPE$/a.txt", "$NOPE$/a.txt"},
        {"a$b", "a$b"},
        {"plain/name", "plain/name"},
        {"$SAVE$/1.dat", "C:/g/save/1.dat"},
        {"$$", "$$"},
    };
    // Text in front of an alias is dropped, unknown aliases and lone or doubled $ stay as written,
    // and createFilePath gives the same result as expandAlias.
    for (auto [in, out] : cases) {
        EXPECT_EQ(m_fs->expandAlias(in), out) << in;
        IFilePath* p = m_fs->createFilePath(in);
        EXPECT_EQ(p->getPath(), out);
        p->drop();
    }
    // Self-referring aliases end instead of hanging.
    EXPECT_EQ(m_fs->expandAlias("$LOOP$").rfind("$LOOP$", 0), 0u);
    EXPECT_FALSE(m_fs->expandAlias("$A$").empty());
    // getAlias gives the stored value unexpanded, and an empty string for an unknown name.
    EXPECT_EQ(m_fs->getAlias("$SAVE$"), "$GAME_RESOURCES$/save");
    EXPECT_EQ(m_fs->getAlias("$UNKNOWN$"), "");
}

// getArchivePath gives the leading part of a path that ends in an archive extension and has more
// path after it, or empty. .pak is tried before .zip, which works here without being added, so
// a.zip/b.pak/c gives a.zip/b.pak. Matching is case-sensitive, and an extension at position 0 has
// no name before it.
TEST_F(FileSystemTest, ArchivePaths) {
    const std::pair<const char*, const char*> cases[] = {
        {"marrow/info.pak/scripts/main.lua", "marrow/info.pak"},
        {".pak/x", ""},
        {"a.zip/b.pak/c", "a.zip/b.pak"}, // .pak is tried before .zip
        {"a.zip/c", "a.zip"},
        {"a.PAK/c", ""},
        {"nothing/here", ""},
        {".pak/a.zip/x", ".pak/a.zip"}, // .pak at 0 disqualifies .pak only
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(m_fs->getArchivePath(in), out) << in;
}

// With the disk main.lua removed, a member path through info.pak opens the archive once; later
// members and getArchive reuse it, so the log count stays at 1.
TEST_F(FileSystemTest, OpensThroughArchiveOnceAndPrefersDisk) {
    makeGame();
    marrow::test::LogCapture log;
    std::filesystem::remove(m_dir / "marrow/main.lua");
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$/marrow/info.pak/main.lua"), "packed main");
    EXPECT_EQ(log.count("Opening zip file: $GAME_RESOURCES$/marrow/info.pak"), 1);
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$/marrow/info.pak/scripts/ai.lua"), "packed ai");
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$/marrow/info.pak/scripts/Path.lua"), "packed path");
    EXPECT_EQ(log.count("Opening zip file"), 1); // one archive, opened once
    EXPECT_NE(m_fs->getArchive("$GAME_RESOURCES$/marrow/info.pak"), nullptr);
    EXPECT_EQ(log.count("Opening zip file"), 1);

    // Members keep their exact names; no search across archives.
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$/marrow/info.pak/scripts/path.lua"), "<null>");
    // Without the archive segment the name is not looked up in info.pak; with nothing after it,
    // the .pak path reads the zip bytes, which start with "PK".
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$/marrow/main.lua"), "<null>");
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$/marrow/info.pak").substr(0, 2), "PK"); // the archive file itself

    // A disk file of the same name wins over the member.
    ASSERT_TRUE(writeBytes(m_dir / "marrow/main.lua", "disk main"));
    // Each name keeps to its own source: the disk path gives the rewritten disk file, the member
    // path still the packed bytes.
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$/marrow/main.lua"), "disk main");
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$/marrow/info.pak/main.lua"), "packed main");

    // Closing forgets the archive; the next use opens it again.
    m_fs->closeAllArchives();
    // The reopen shows as a second "Opening zip file" line.
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$/marrow/info.pak/main.lua"), "packed main");
    EXPECT_EQ(log.count("Opening zip file"), 2);
}

// A failed lookup of a missing archive is not remembered: once data.pak is written the same path
// opens it, and the single log line is that successful open.
TEST_F(FileSystemTest, MissingArchiveIsLookedForAgain) {
    marrow::test::LogCapture log;
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$/data.pak/a.txt"), "<null>");
    EXPECT_EQ(m_fs->getArchive("$GAME_RESOURCES$/data.pak"), nullptr);
    ASSERT_TRUE(writeBytes(m_dir / "data.pak", buildZip({{.name = "a.txt", .data = "late"}})));
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$/data.pak/a.txt"), "late");
    EXPECT_EQ(log.count("Opening zip file"), 1);
    // The name must go on past the archive path.
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$/data.pak/"), "<null>");
}

// With true, existFile asks only archives already open and opens none; with false it checks disk,
// where a folder counts as existing and a member path does not.
TEST_F(FileSystemTest, ExistFileAsksOnlyOpenArchives) {
    makeGame();
    marrow::test::LogCapture log;
    EXPECT_TRUE(m_fs->existFile("$GAME_RESOURCES$/marrow/main.lua", false));
    EXPECT_TRUE(m_fs->existFile("$GAME_RESOURCES$/marrow", false)); // folders exist too
    EXPECT_FALSE(m_fs->existFile("", true));
    const std::string member = "$GAME_RESOURCES$/marrow/info.pak/scripts/ai.lua";
    EXPECT_FALSE(m_fs->existFile(member, true)); // archive not open: never opened here
    EXPECT_EQ(log.count("Opening zip file"), 0);

    // Opened under the expanded path, the archive answers for the expanded name.
    const std::string expandedArchive = m_dir / "marrow/info.pak";
    // Opening under the expanded folder path lets the aliased member name find the archive, so
    // names are compared after expansion.
    ASSERT_NE(m_fs->getArchive(expandedArchive), nullptr);
    EXPECT_TRUE(m_fs->existFile(member, true));
    EXPECT_FALSE(m_fs->existFile(member, false));
    EXPECT_FALSE(m_fs->existFile("$GAME_RESOURCES$/marrow/info.pak/nope.lua", true));
}

// Disk lookups accept backslashes and any letter case at every level, and a missing file still
// gives "<null>". Inside an archive only the folder and archive names may differ in case; a
// top-level member is found with backslash separators, but a nested one written with backslashes
// is not.
TEST_F(FileSystemTest, WindowsNamesFindDiskFilesButNotMembers) {
    makeGame();
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$\\marrow\\levels\\One.LVL"), "level one");
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$/MARROW/Levels/one.lvl"), "level one");
    EXPECT_TRUE(m_fs->existFile("$GAME_RESOURCES$/Marrow/Main.LUA", false));
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$/marrow/levels/two.lvl"), "<null>");
    // The archive file itself is found whatever its case; its members are exact.
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$/MARROW/INFO.pak/scripts/ai.lua"), "packed ai");
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$/marrow/info.pak/Scripts/ai.lua"), "<null>");
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$\\marrow\\info.pak\\main.lua"), "packed main");
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$\\marrow\\info.pak\\scripts\\ai.lua"), "<null>");

    // Writing reaches the existing file rather than creating a twin in another case.
    IWriteFile* w = m_fs->createAndWriteFile("$GAME_RESOURCES$\\MARROW\\README.TXT", false);
    ASSERT_NE(w, nullptr);
    w->write("new", 3);
    w->drop();
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$/marrow/readme.txt"), "new");
    EXPECT_FALSE(std::filesystem::exists(m_dir / "marrow/README.TXT"));
}

// An empty name gives no writer. The append-mode open adds "34" after "12", and
// createAndOpenMemoryFile reads the whole file into memory under the unexpanded name it was given;
// a missing file gives nullptr.
TEST_F(FileSystemTest, MemoryFileWriteAppendRemoveRenameMakeDirectory) {
    EXPECT_EQ(m_fs->createAndWriteFile("", false), nullptr);
    IWriteFile* w = m_fs->createAndWriteFile("$GAME_RESOURCES$/a.txt", false);
    ASSERT_NE(w, nullptr);
    w->write("12", 2);
    w->drop();
    w = m_fs->createAndWriteFile("$GAME_RESOURCES$/a.txt", true);
    w->write("34", 2);
    w->drop();

    IReadFile* mem = m_fs->createAndOpenMemoryFile("$GAME_RESOURCES$/a.txt");
    ASSERT_NE(mem, nullptr);
    EXPECT_STREQ(mem->getFileName(), "$GAME_RESOURCES$/a.txt");
    EXPECT_EQ(readAll(mem), "1234");
    mem->drop();
    EXPECT_EQ(m_fs->createAndOpenMemoryFile("$GAME_RESOURCES$/none"), nullptr);

    // renameFile takes the new name first and the old one second, so a.txt becomes b.txt. It
    // refuses when the new name exists, leaving both files, and when the old one is missing.
    EXPECT_TRUE(m_fs->renameFile("$GAME_RESOURCES$/b.txt", "$GAME_RESOURCES$/a.txt"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "a.txt"));
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$/b.txt"), "1234");
    ASSERT_TRUE(writeBytes(m_dir / "c.txt", "c"));
    EXPECT_FALSE(m_fs->renameFile("$GAME_RESOURCES$/c.txt", "$GAME_RESOURCES$/b.txt")); // no silent replace
    EXPECT_EQ(contentOf(m_fs, "$GAME_RESOURCES$/c.txt"), "c");
    EXPECT_FALSE(m_fs->renameFile("$GAME_RESOURCES$/d.txt", "$GAME_RESOURCES$/missing.txt"));

    // removeFile succeeds once, then fails. makeDirectory fails for a folder that exists and makes
    // one level only, so x/y/z fails while x does not exist.
    EXPECT_TRUE(m_fs->removeFile("$GAME_RESOURCES$/b.txt"));
    EXPECT_FALSE(m_fs->removeFile("$GAME_RESOURCES$/b.txt"));

    EXPECT_TRUE(m_fs->makeDirectory("$GAME_RESOURCES$/saves"));
    EXPECT_FALSE(m_fs->makeDirectory("$GAME_RESOURCES$/saves"));
    EXPECT_FALSE(m_fs->makeDirectory("$GAME_RESOURCES$/x/y/z")); // one level only
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "saves"));
    EXPECT_FALSE(m_fs->removeFile("$GAME_RESOURCES$/saves")); // folders are not files
}

// 4000 identical bytes fit in the 200-byte output. written is set from its starting 12345 to the
// packed length, and unpacking into exactly 4000 bytes restores the text.
TEST_F(FileSystemTest, CompressAndUncompressBuffers) {
    const std::string text(4000, 'z');
    std::vector<uint8_t> packed(200);
    uint32_t written = 12345;
    ASSERT_TRUE(m_fs->compressBuffer(packed.data(), 200, text.data(), 4000, written));
    ASSERT_GT(written, 2u);
    EXPECT_EQ(packed[0], 0x78); // zlib header
    std::string back(4000, '\0');
    uint32_t out = 0;
    ASSERT_TRUE(m_fs->uncompressBuffer(back.data(), 4000, packed.data(), written, out));
    EXPECT_EQ(out, 4000u);
    EXPECT_EQ(back, text);

    // The failing calls cover an output too small for the data, input that is not zlib and null
    // buffers; each returns false, and the size argument still reads 7 after them all.
    uint32_t untouched = 7;
    EXPECT_FALSE(m_fs->compressBuffer(packed.data(), 5, text.data(), 4000, untouched));
    EXPECT_FALSE(m_fs->uncompressBuffer(back.data(), 3999, packed.data(), written, untouched)); // too small
    EXPECT_FALSE(m_fs->uncompressBuffer(back.data(), 4000, text.data(), 100, untouched));       // not zlib
    EXPECT_FALSE(m_fs->compressBuffer(nullptr, 200, text.data(), 4000, untouched));
    EXPECT_FALSE(m_fs->uncompressBuffer(back.data(), 4000, nullptr, 4, untouched));
    EXPECT_EQ(untouched, 7u);
}

// The process directory and the file system's working directory are recorded first, so the end of
// the test can check that listing moved neither.
TEST_F(FileSystemTest, DiskListingsFilterAndRestoreTheDirectory) {
    makeGame();
    const std::string before = m_fs->getWorkingDirectory();
    char cwdBefore[4096];
    ASSERT_NE(getcwd(cwdBefore, sizeof cwdBefore), nullptr);

    auto names = [](IFileList* list) {
        std::vector<std::string> v;
        for (int32_t i = 0; i < list->getFileCount(); ++i)
            v.push_back(list->getFileName(i));
        return v;
    };
    struct Case {
        const char* pattern;
        int kind;
        std::vector<std::string> expected;
    };
    // Patterns match with * and ? regardless of case, entries come in name order, "." and ".."
    // appear unless only files are asked for, and an empty pattern lists nothing.
    const Case cases[] = {
        {"*.lua", EFLK_ALL, {"main.lua", "util.lua"}},
        {"*", EFLK_ALL, {".", "..", "info.pak", "levels", "main.lua", "readme.txt", "util.lua"}},
        {"*", EFLK_FILES, {"info.pak", "main.lua", "readme.txt", "util.lua"}},
        {"*", EFLK_FOLDERS, {".", "..", "levels"}},
        {"*.LUA", EFLK_ALL, {"main.lua", "util.lua"}},
        {"?ain.*", EFLK_ALL, {"main.lua"}},
        {"", EFLK_ALL, {}},
    };
    for (const Case& c : cases) {
        IFileList* list = m_fs->createFileList(c.pattern, "$GAME_RESOURCES$/marrow", c.kind);
        EXPECT_EQ(names(list), c.expected) << c.pattern << " kind " << c.kind;
        list->drop();
    }
    // A pattern without wildcards picks one entry. Its full name keeps the unexpanded folder
    // given, and its size is 9, the length of "disk main". Out-of-range indexes give nullptr or
    // false.
    IFileList* list = m_fs->createFileList("main.lua", "$GAME_RESOURCES$/marrow", EFLK_ALL);
    ASSERT_EQ(list->getFileCount(), 1);
    EXPECT_STREQ(list->getFullFileName(0), "$GAME_RESOURCES$/marrow/main.lua");
    EXPECT_EQ(list->getFileSize(0), 9u);
    EXPECT_FALSE(list->isDirectory(0));
    EXPECT_EQ(list->getFileName(1), nullptr);
    EXPECT_EQ(list->getFullFileName(-1), nullptr);
    EXPECT_FALSE(list->isDirectory(5));
    list->drop();
    // A trailing separator on the folder is not doubled in the full name, and a folder entry
    // reports isDirectory true.
    list = m_fs->createFileList("levels", "$GAME_RESOURCES$/marrow/", EFLK_ALL);
    ASSERT_EQ(list->getFileCount(), 1);
    EXPECT_STREQ(list->getFullFileName(0), "$GAME_RESOURCES$/marrow/levels");
    EXPECT_TRUE(list->isDirectory(0));
    list->drop();

    // A folder that does not exist lists nothing rather than the current directory.
    list = m_fs->createFileList("*", "$GAME_RESOURCES$/nowhere", EFLK_ALL);
    EXPECT_EQ(list->getFileCount(), 0);
    list->drop();

    char cwdAfter[4096];
    ASSERT_NE(getcwd(cwdAfter, sizeof cwdAfter), nullptr);
    EXPECT_STREQ(cwdAfter, cwdBefore);
    EXPECT_EQ(m_fs->getWorkingDirectory(), before);
}

// changeWorkingDirectoryTo accepts a path inside an archive and marks the file system as inside
// it. A missing archive leaves the directory as it was, and the alias is not expanded here.
TEST_F(FileSystemTest, WorkingDirectoryIntoArchivesAndArchiveListings) {
    makeGame();
    const std::string archive = m_dir / "marrow/info.pak";
    EXPECT_TRUE(m_fs->changeWorkingDirectoryTo(archive + "/scripts/"));
    EXPECT_TRUE(m_fs->isInsideArchive());
    EXPECT_EQ(m_fs->getWorkingDirectory(), archive + "/scripts/");
    EXPECT_FALSE(m_fs->changeWorkingDirectoryTo(m_dir / "missing.pak/x"));
    EXPECT_EQ(m_fs->getWorkingDirectory(), archive + "/scripts/");
    EXPECT_FALSE(m_fs->changeWorkingDirectoryTo("$GAME_RESOURCES$")); // taken literally
    ASSERT_TRUE(m_fs->changeWorkingDirectoryTo(m_dir.path()));
    EXPECT_FALSE(m_fs->isInsideArchive());

    // An archive listing gives members in byte order, "Path.lua" before "ai.lua", with full names
    // relative to the archive root rather than to the folder asked for.
    IFileList* list = m_fs->createFileList("*.lua", "$GAME_RESOURCES$/marrow/info.pak/scripts/", EFLK_ALL);
    ASSERT_EQ(list->getFileCount(), 2);
    EXPECT_STREQ(list->getFileName(0), "Path.lua");
    EXPECT_STREQ(list->getFullFileName(0), "scripts/Path.lua");
    EXPECT_STREQ(list->getFileName(1), "ai.lua");
    list->drop();
    // The archive's top level, named with or without the trailing separator.
    for (const char* top : {"$GAME_RESOURCES$/marrow/info.pak", "$GAME_RESOURCES$/marrow/info.pak/"}) {
        // The top level holds only main.lua, so the scripts/ folder is not listed as an entry
        // there.
        list = m_fs->createFileList("*", top, EFLK_ALL);
        ASSERT_EQ(list->getFileCount(), 1) << top;
        EXPECT_STREQ(list->getFileName(0), "main.lua");
        list->drop();
    }
    // Listing archives leaves the working directory at the temporary folder set above.
    EXPECT_FALSE(m_fs->isInsideArchive());
    EXPECT_EQ(m_fs->getWorkingDirectory(), m_dir.path());
}

TEST_F(FileSystemTest, XmlReadAndWrite) {
    // Special characters in attribute values are written escaped, as the later read gets "a<b &
    // \"c\"" back intact. writeClosingTag succeeds only for the innermost open element and fails
    // once nothing is open.
    IXMLWriter* w = m_fs->createXMLWriter("$GAME_RESOURCES$/skin.xml");
    ASSERT_NE(w, nullptr);
    w->writeXMLHeader();
    w->writeComment(" colours ");
    w->writeElement("skin", false, {{"name", "a<b & \"c\""}});
    w->writeElement("color", true, {{"id", "3"}, {"alpha", "0.5"}});
    w->writeElement("text", false);
    w->writeText("caf\xC3\xA9 & more");
    EXPECT_FALSE(w->writeClosingTag("skin")); // not the open element
    EXPECT_TRUE(w->writeClosingTag("text"));
    EXPECT_TRUE(w->writeClosingTag("skin"));
    EXPECT_FALSE(w->writeClosingTag("skin"));
    w->drop();

    // The type is EXN_NONE before the first read. The header gives no node at all, and the text
    // keeps its UTF-8 bytes.
    IXMLReader* r = m_fs->createXMLReader("$GAME_RESOURCES$/skin.xml");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getNodeType(), EXN_NONE);
    std::vector<std::string> seen;
    while (r->read()) {
        switch (r->getNodeType()) {
        case EXN_ELEMENT:
            seen.push_back(std::string("<") + r->getNodeName() + (r->isEmptyElement() ? "/" : ""));
            if (std::string(r->getNodeName()) == "skin") {
                EXPECT_STREQ(r->getAttributeValue("name"), "a<b & \"c\"");
                EXPECT_EQ(r->getAttributeCount(), 1);
                EXPECT_STREQ(r->getAttributeName(0), "name");
                EXPECT_EQ(r->getAttributeName(1), nullptr);
            }
            if (std::string(r->getNodeName()) == "color") {
                EXPECT_EQ(r->getAttributeValueAsInt("id"), 3);
                EXPECT_FLOAT_EQ(r->getAttributeValueAsFloat("alpha"), 0.5f);
                EXPECT_EQ(r->getAttributeValue("missing"), nullptr);
                EXPECT_STREQ(r->getAttributeValueSafe("missing"), "");
                EXPECT_EQ(r->getAttributeValueAsInt("missing"), 0);
            }
            break;
        case EXN_ELEMENT_END:
            seen.push_back(std::string("</") + r->getNodeName());
            break;
        case EXN_TEXT:
            seen.push_back(std::string("text:") + r->getNodeData());
            break;
        case EXN_COMMENT:
            seen.push_back(std::string("comment:") + r->getNodeData());
            break;
        default:
            seen.push_back("other");
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"comment: colours ", "<skin", "<color/", "<text",
                                              "text:caf\xC3\xA9 & more", "</text", "</skin"}));
    // After the last node, further reads return false and the type falls back to EXN_NONE.
    EXPECT_FALSE(r->read());
    EXPECT_EQ(r->getNodeType(), EXN_NONE);
    r->drop();

    // bad.xml, with mismatched tags, is refused when the reader is created, before any read call,
    // as are a missing file and a null read file.
    ASSERT_TRUE(writeBytes(m_dir / "bad.xml", "<a><b></a>"));
    EXPECT_EQ(m_fs->createXMLReader("$GAME_RESOURCES$/bad.xml"), nullptr);
    EXPECT_EQ(m_fs->createXMLReader("$GAME_RESOURCES$/none.xml"), nullptr);
    EXPECT_EQ(m_fs->createXMLReader(static_cast<IReadFile*>(nullptr)), nullptr);
}
