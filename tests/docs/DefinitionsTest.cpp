// The comparison of the editor definitions with the live API finds a difference in either
// direction (the reference test runs it on the real definitions and the real engine).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "docs/Definitions.h"

namespace {

using marrow::docs::SLiveOwner;

// Baseline definitions that match liveApi() exactly, so the first check expects no problems and
// each case below changes a single thing.
const char* const kDefinitions = R"(---@meta
---@class video
video = {}
---Draws text.
---@param text any
function video.renderText(text, x, y) end
function video.getScreenSize() end
---@class WChar
---@overload fun(...: any): WChar
WChar = {}
function WChar:append(text) end
---@class GuiComponent
local GuiComponent = {}
function GuiComponent:remove() end
)";

// video is a global library, WChar a global class, and GuiComponent a class with no global,
// matching its local declaration in kDefinitions.
std::map<std::string, SLiveOwner> liveApi() {
    std::map<std::string, SLiveOwner> live;
    live["video"] = SLiveOwner{"video", false, true, {"renderText", "getScreenSize"}, {}};
    live["WChar"] = SLiveOwner{"WChar", true, true, {"append"}, {}};
    live["GuiComponent"] = SLiveOwner{"GuiComponent", true, false, {"remove"}, {}};
    return live;
}

// Replaces only the first occurrence; if `from` is absent, the current test fails and the text
// comes back unchanged, so a stale case shows up instead of quietly testing the baseline.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(Definitions, DifferencesEitherWayAreFound) {
    EXPECT_EQ(marrow::docs::definitionProblems(marrow::docs::parseDefinitions(kDefinitions), liveApi()),
              std::vector<std::string>{});

    // Each case changes either the definitions text or, through changeLive, the live map, never
    // needing both; a null changeLive leaves the map as liveApi() builds it.
    struct Case {
        const char* what;
        std::string definitions;
        void (*changeLive)(std::map<std::string, SLiveOwner>&);
        const char* expected;
    };
    // For example, dropping the overload line leaves WChar a global class with no constructor, and
    // making GuiComponent a global clashes with its global = false in the live map.
    const Case cases[] = {
        {"a function missing from the definitions",
         replaced(kDefinitions, "function video.getScreenSize() end\n", ""), nullptr,
         "the definitions lack video.getScreenSize"},
        {"a function missing from the engine", kDefinitions,
         [](std::map<std::string, SLiveOwner>& live) { live["video"].functions.erase("renderText"); },
         "the definitions declare video.renderText, which does not exist"},
        {"a method missing from the definitions", replaced(kDefinitions, "function WChar:append(text) end\n", ""),
         nullptr, "the definitions lack WChar:append"},
        {"a library missing from the definitions", kDefinitions,
         [](std::map<std::string, SLiveOwner>& live) { live["audio"] = SLiveOwner{"audio", false, true, {"playSound"}, {}}; },
         "the definitions lack audio"},
        {"a library missing from the engine", kDefinitions,
         [](std::map<std::string, SLiveOwner>& live) { live.erase("video"); },
         "the definitions declare video, which the engine does not register"},
        {"a constructor missing from the definitions", replaced(kDefinitions, "---@overload fun(...: any): WChar\n", ""),
         nullptr, "the definitions lack the constructor WChar(...)"},
        {"a global that is not one", replaced(kDefinitions, "local GuiComponent = {}", "GuiComponent = {}"), nullptr,
         "the definitions make GuiComponent a global, the engine no global"},
    };
    for (const Case& c : cases) {
        // Labels any failure inside this loop with the case's description.
        SCOPED_TRACE(c.what);
        auto live = liveApi();
        if (c.changeLive)
            c.changeLive(live);
        const std::vector<std::string> problems =
            marrow::docs::definitionProblems(marrow::docs::parseDefinitions(c.definitions), live);
        // Comparing the whole vector also checks that one change yields exactly one problem, with
        // no extra reports.
        EXPECT_EQ(problems, std::vector<std::string>{c.expected});
    }
}

} // namespace
