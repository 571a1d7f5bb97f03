// The script reference against the engine: every library, class, function and method a game
// can reach has its heading in docs/api, every heading names something that exists, and
// every Lua example of the reference and of the getting-started guide runs headless without
// raising an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "docs/Definitions.h"
#include "docs/DocsTestSupport.h"
#include "docs/LiveApi.h"
#include "docs/ReferencePages.h"
#include "harness/GameHarness.h"
#include "script/CLuaManager.h"

namespace {

using marrow::docs::SDocumentedName;
using marrow::docs::SLiveOwner;
using marrow::docs::SReferencePage;

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines)
        all += "  " + line + "\n";
    return all;
}

// What the pages document, by owner: members and whether a constructor has a heading.
struct SDocumented {
    std::map<std::string, std::set<std::string>> members;
    std::set<std::string> constructors;
    std::set<std::string> pages;
    std::vector<SDocumentedName> names;
};

SDocumented documented(const std::vector<SReferencePage>& pages) {
    SDocumented d;
    for (const SReferencePage& page : pages) {
        d.pages.insert(page.name);
        for (const SDocumentedName& name : page.names) {
            d.names.push_back(name);
            if (name.constructor)
                d.constructors.insert(name.owner);
            else
                d.members[name.owner].insert(name.member);
        }
    }
    return d;
}

// The values the examples promise: a line `print(...) -- value` says what that print shows.
// The value is the comment up to an explanation that follows ": " or " (" ("nil: no such
// peer" promises "nil"). Keyed by "page:line".
std::map<std::string, std::string> promisedValues(const SReferencePage& page) {
    std::map<std::string, std::string> values;
    for (const auto& example : page.examples) {
        size_t start = 0;
        for (int line = example.line + 1; start <= example.code.size(); ++line) {
            size_t end = example.code.find('\n', start);
            if (end == std::string::npos)
                end = example.code.size();
            const std::string text = example.code.substr(start, end - start);
            start = end + 1;
            // The comment after the call's closing parenthesis.
            static const std::regex promise(R"(\)\s*--\s*(.*)$)");
            std::smatch found;
            const size_t print = text.find("print(");
            if (print == std::string::npos || text.find_first_not_of(" \t") != print ||
                !std::regex_search(text, found, promise))
                continue;
            std::string value = found[1].str();
            value = value.substr(0, std::min(value.find(": "), value.find(" (")));
            while (!value.empty() && value.back() == ' ')
                value.pop_back();
            values[example.page + ":" + std::to_string(line)] = value;
        }
    }
    return values;
}

// main.lua of the example game: each example compiled and run in its own environment (its
// globals stay apart, the engine's are shared), protected; a failure prints EXAMPLE FAIL.
// Each example's print is watched: a line whose comment promises a value must print exactly
// that, the first time it prints (the engine's print shows one string or number, nothing
// for other values).
std::string examplesGame(const SReferencePage& page) {
    std::string lua = "local examples = {\n";
    for (const auto& example : page.examples)
        lua += "  { where = \"" + example.where() + "\", first = " + std::to_string(example.line + 1) +
               ", code = " + marrow::docs::luaLongString(example.code) + " },\n";
    lua += "}\nlocal promised = {\n";
    for (const auto& [where, value] : promisedValues(page))
        lua += "  [\"" + where + "\"] = " + marrow::docs::luaLongString(value) + ",\n";
    lua += R"lua(}
local function watchedPrint(text, ...)
    local caller = debug.getinfo(2, "Sl")
    local where = caller and caller.source:match("^@marrow/(.*)$")
    where = where and where .. ":" .. caller.currentline
    local expected = where and promised[where]
    if expected then
        promised[where] = nil
        local shown = (type(text) == "string" or type(text) == "number") and tostring(text) or ""
        if shown ~= expected then
            print("EXAMPLE FAIL " .. where .. ": prints \"" .. shown .. "\" where its comment says \"" .. expected ..
                  "\"")
        end
    end
    return print(text, ...)
end
hook.add("gameClose", function()
    for where, expected in pairs(promised) do
        print("EXAMPLE FAIL " .. where .. ": never printed (its comment says \"" .. expected .. "\")")
    end
end)
for _, example in ipairs(examples) do
    -- Pad with newlines so error positions are the page's own line numbers.
    local code = string.rep("\n", example.first - 1) .. example.code
    local chunk, err = loadstring(code, "@marrow/" .. example.where:match("^[^:]+"))
    if not chunk then
        print("EXAMPLE FAIL " .. example.where .. ": " .. err)
    else
        setfenv(chunk, setmetatable({ print = watchedPrint }, { __index = _G }))
        local ok, message = pcall(chunk)
        if not ok then
            print("EXAMPLE FAIL " .. example.where .. ": " .. tostring(message))
        end
    end
end
print("examples ran: " .. #examples)
)lua";
    return lua;
}

TEST(Reference, DocumentsExactlyWhatTheEngineRegisters) {
    const std::vector<SReferencePage> pages = marrow::docs::readReference(marrow::docs::referenceFolder());
    ASSERT_FALSE(pages.empty()) << "no pages in " << marrow::docs::referenceFolder();

    // Every example of the pages runs first, so that objects of each kind the pages show
    // (network devices, GUI elements ...) are alive when the state is read.
    SReferencePage all;
    all.name = "all";
    for (const SReferencePage& page : pages)
        all.examples.insert(all.examples.end(), page.examples.begin(), page.examples.end());
    marrow::testing::SGameOptions options;
    options.sourceFolder = marrow::docs::writeGameFolder("reference-live", examplesGame(all));
    marrow::docs::listenOnLoopbackOnly();
    marrow::testing::CGameHarness game("reference-live", options);
    ASSERT_TRUE(game.runFrames(1)) << game.transcript();
    lua_State* L = marrow::lua::CLuaManager::getCurrentState();
    ASSERT_NE(L, nullptr);

    std::vector<std::string> problems;
    std::map<std::string, SLiveOwner> live = marrow::docs::readLiveApi(L, problems);
    const SDocumented docs = documented(pages);

    // Table-bound objects have no name in the engine: a documented class that is neither a
    // global nor a registered metatable is the kind of live object that has its methods.
    std::vector<std::set<std::string>> kinds = marrow::docs::readObjectKinds(L);
    std::vector<bool> kindNamed(kinds.size(), false);
    for (size_t k = 0; k < kinds.size(); ++k)
        for (const auto& [name, owner] : live)
            kindNamed[k] = kindNamed[k] || (!owner.global && owner.functions == kinds[k]);
    for (const auto& [name, members] : docs.members) {
        if (live.count(name))
            continue;
        for (size_t k = 0; k < kinds.size(); ++k) {
            if (kindNamed[k] || !std::includes(kinds[k].begin(), kinds[k].end(), members.begin(), members.end()))
                continue;
            SLiveOwner owner;
            owner.name = name;
            owner.isClass = true;
            owner.global = false;
            owner.functions = kinds[k];
            live[name] = owner;
            kindNamed[k] = true;
            break;
        }
    }
    for (size_t k = 0; k < kinds.size(); ++k) {
        if (kindNamed[k])
            continue;
        std::string methods;
        for (const std::string& m : kinds[k])
            methods += (methods.empty() ? "" : ", ") + m;
        problems.push_back("objects with the methods " + methods +
                           " have no page (document them as `Kind:method` on docs/api/Kind.md)");
    }

    for (const auto& [name, owner] : live) {
        if (!docs.pages.count(name))
            problems.push_back("no page docs/api/" + name + ".md for the " + (owner.isClass ? "class " : "library ") +
                               name);
        if (owner.isClass && owner.global && !docs.constructors.count(name))
            problems.push_back("undocumented: the constructor " + name + "(...) (heading `" + name + "(` or `" +
                               name + ".new`)");
        const auto found = docs.members.find(name);
        for (const std::string& function : owner.functions)
            if (found == docs.members.end() || !found->second.count(function))
                problems.push_back("undocumented: " + name + (owner.isClass ? ":" : ".") + function);
    }
    for (const SDocumentedName& name : docs.names) {
        const auto owner = live.find(name.owner);
        if (owner == live.end()) {
            problems.push_back(name.where() + " documents " + name.owner + ", which the engine does not register");
            continue;
        }
        if (name.constructor) {
            if (!owner->second.isClass || !owner->second.global)
                problems.push_back(name.where() + " documents a constructor of " + name.owner +
                                   ", which scripts cannot construct");
        } else if (!owner->second.functions.count(name.member) && !owner->second.otherFields.count(name.member)) {
            problems.push_back(name.where() + " documents " + name.owner + "." + name.member + ", which does not exist");
        }
    }
    // The editor definitions the build makes from these pages name the same, both ways.
    std::ifstream definitions(marrow::docs::definitionsPath());
    EXPECT_TRUE(definitions) << marrow::docs::definitionsPath() << " is missing (target lua_definitions)";
    for (const std::string& difference : marrow::docs::definitionProblems(
             marrow::docs::parseDefinitions(std::string(std::istreambuf_iterator<char>(definitions), {})), live))
        problems.push_back(difference);
    EXPECT_TRUE(problems.empty()) << "the reference and the engine differ:\n" << joined(problems);
}

// ---- every example of a page, in one headless game per page ----

// The reference pages and the getting-started guide: every Lua block of them must run.
std::vector<SReferencePage> pagesWithExamples() {
    std::vector<SReferencePage> pages = marrow::docs::readReference(marrow::docs::referenceFolder());
    pages.push_back(marrow::docs::readPage(std::string(MARROW_SOURCE_DIR) + "/docs/getting-started.md"));
    std::erase_if(pages, [](const SReferencePage& page) { return page.examples.empty(); });
    return pages;
}

std::vector<std::string> pageNames() {
    std::vector<std::string> names;
    for (const SReferencePage& page : pagesWithExamples())
        names.push_back(page.name);
    return names;
}

TEST(Reference, PromisedValuesAreReadFromPrintComments) {
    const SReferencePage page = marrow::docs::parsePage("x.md", "# x\n"
                                                                "```lua\n"
                                                                "print(1) -- 1: the explanation is not the value\n"
                                                                "print(2)\n"
                                                                "  print(f(3)) -- 3 4 (a note)\n"
                                                                "local a = f() -- no print here\n"
                                                                "x = 1 print(5) -- not at the start of the line\n"
                                                                "print(\"a--b\") -- a--b\n"
                                                                "```\n");
    ASSERT_EQ(page.examples.size(), 1u);
    EXPECT_EQ(promisedValues(page),
              (std::map<std::string, std::string>{{"x.md:3", "1"}, {"x.md:5", "3 4"}, {"x.md:8", "a--b"}}));
}

class ReferenceExamples : public ::testing::TestWithParam<std::string> {};

TEST_P(ReferenceExamples, RunHeadlessWithoutErrors) {
    SReferencePage page;
    for (SReferencePage& p : pagesWithExamples())
        if (p.name == GetParam())
            page = p;
    ASSERT_FALSE(page.examples.empty());
    marrow::docs::listenOnLoopbackOnly();

    marrow::testing::SGameOptions options;
    options.sourceFolder = marrow::docs::writeGameFolder("examples-" + page.name, examplesGame(page));
    marrow::testing::CGameHarness game("examples-" + page.name, options);
    // A few frames with a key, a character and a click in between, so the examples' hooks run.
    game.runFrames(3);
    game.pressKey(65);
    kiln::event::SEvent character(kiln::event::EET_KEY);
    character.key.kind = kiln::event::EKK_CHARACTER;
    character.key.character = u'a';
    game.postEvent(character);
    kiln::event::SEvent click(kiln::event::EET_MOUSE);
    click.mouse.kind = kiln::event::EMK_LEFT_PRESSED;
    click.mouse.x = 10;
    click.mouse.y = 10;
    click.mouse.clicks = 1;
    game.postEvent(click);
    game.runFrames(5);
    game.shutdown();

    EXPECT_TRUE(game.printed("examples ran: " + std::to_string(page.examples.size()))) << game.transcript();
    const std::vector<std::string> errors = marrow::docs::errorLines(game.lines());
    EXPECT_TRUE(errors.empty()) << "examples of " << page.name << ".md raised errors:\n"
                                << joined(errors) << "\nwhole run:\n"
                                << game.transcript();
}

INSTANTIATE_TEST_SUITE_P(Pages, ReferenceExamples, ::testing::ValuesIn(pageNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ReferenceExamples);

} // namespace

namespace {

// Links between the guide's pages ("[video](video.md)", "[../settings.md](../settings.md)")
// point at files that exist; web addresses and anchors within a page are not checked.
TEST(Reference, LinksBetweenPagesResolve) {
    namespace fs = std::filesystem;
    const fs::path docs = fs::path(MARROW_SOURCE_DIR) / "docs";
    std::vector<fs::path> pages = {fs::path(MARROW_SOURCE_DIR) / "README.md"};
    for (const auto& entry : fs::recursive_directory_iterator(docs))
        if (entry.path().extension() == ".md")
            pages.push_back(entry.path());
    std::vector<std::string> broken;
    for (const fs::path& page : pages) {
        std::ifstream in(page);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
            const size_t end = text.find(')', at);
            if (end == std::string::npos)
                break;
            std::string target = text.substr(at + 2, end - at - 2);
            target = target.substr(0, target.find('#'));
            if (target.empty() || target.find("://") != std::string::npos)
                continue;
            if (!fs::exists(page.parent_path() / target))
                broken.push_back(page.lexically_relative(MARROW_SOURCE_DIR).string() + ": " + target);
        }
    }
    EXPECT_TRUE(broken.empty()) << "links to missing files:\n" << joined(broken);
}

} // namespace
