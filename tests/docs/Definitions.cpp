/*
 * Reads the generated Lua definitions line by line into three sets and checks them against a map
 * of the live API. parseDefinitions sorts each line by the first of three patterns that matches
 * it. definitionProblems then walks the live map, then the parsed members, then the parsed
 * constructors, so a mismatch in either direction is reported with its own message.
 */
#include "docs/Definitions.h"

#include <regex>
#include <sstream>

namespace marrow::docs {

SDefinitions parseDefinitions(const std::string& text) {
    // Only lines whose owner and member are both plain identifiers match; "function
    // video.renderText(" adds "renderText" to members["video"], and "WChar:append(" works the same
    // way.
    static const std::regex function(R"(^function ([A-Za-z_]\w*)[.:]([A-Za-z_]\w*)\()");
    static const std::regex table(R"(^(local )?([A-Za-z_]\w*) = \{\})");
    static const std::regex overload(R"(^---@overload fun\(.*\): ([A-Za-z_]\w*)$)");
    SDefinitions out;
    std::istringstream in(text);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, function)) {
            out.members[m[1]].insert(m[2]);
        } else if (std::regex_search(line, m, table)) {
            // Looking the key up creates it, so a table declared with no functions still counts as
            // declared.
            out.members[m[2]];
            // Group 1 is "local "; only its absence makes the name a global, so "WChar = {}" is a
            // global and "local GuiComponent = {}" is not.
            if (!m[1].matched)
                out.globals.insert(m[2]);
        } else if (std::regex_search(line, m, overload)) {
            out.constructors.insert(m[1]);
        }
    }
    return out;
}

std::string definitionsPath() { return std::string(MARROW_BINARY_DIR) + "/content/definitions/marrow.lua"; }

std::vector<std::string> definitionProblems(const SDefinitions& definitions,
                                            const std::map<std::string, SLiveOwner>& live) {
    std::vector<std::string> problems;
    for (const auto& [name, owner] : live) {
        const auto declared = definitions.members.find(name);
        if (declared == definitions.members.end()) {
            problems.push_back("the definitions lack " + name);
            continue;
        }
        // Whether a name is global must agree both ways: an engine global declared local is
        // reported as made local, and an engine non-global declared global is reported as made a
        // global.
        if (owner.global != (definitions.globals.count(name) != 0))
            problems.push_back("the definitions make " + name + (owner.global ? " local" : " a global") +
                               ", the engine " + (owner.global ? "a global" : "no global"));
        // Only a class that is also a global needs a constructor overload; a class without a
        // global gets no Owner(...) line.
        if (owner.isClass && owner.global && !definitions.constructors.count(name))
            problems.push_back("the definitions lack the constructor " + name + "(...)");
        for (const std::string& function : owner.functions)
            if (!declared->second.count(function))
                problems.push_back("the definitions lack " + name + (owner.isClass ? ":" : ".") + function);
    }
    for (const auto& [name, members] : definitions.members) {
        const auto owner = live.find(name);
        if (owner == live.end()) {
            problems.push_back("the definitions declare " + name + ", which the engine does not register");
            continue;
        }
        for (const std::string& member : members)
            if (!owner->second.functions.count(member) && !owner->second.otherFields.count(member))
                problems.push_back("the definitions declare " + name + "." + member + ", which does not exist");
    }
    // A constructor whose name the engine lacks entirely is skipped here, since the second loop
    // already reported that name.
    for (const std::string& name : definitions.constructors)
        if (const auto owner = live.find(name); owner != live.end() && !(owner->second.isClass && owner->second.global))
            problems.push_back("the definitions declare a constructor of " + name + ", which scripts cannot construct");
    return problems;
}

} // namespace marrow::docs
