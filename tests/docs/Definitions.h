#pragma once
// The editor definitions the build makes from the reference (build/content/definitions/
// marrow.lua), read back and compared with the live API in both directions.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "docs/LiveApi.h"

namespace marrow::docs {

struct SDefinitions {
    std::map<std::string, std::set<std::string>> members; // "function owner.member(" / ":member("
    std::set<std::string> globals;      // "Owner = {}" (a global), against "local Owner = {}"
    std::set<std::string> constructors; // classes with "---@overload fun(...): Owner"
};

SDefinitions parseDefinitions(const std::string& text);

// Where the build writes them.
std::string definitionsPath();

// What differs: a table, class, constructor or function the engine registers that the
// definitions lack, and one the definitions declare that the engine does not have.
std::vector<std::string> definitionProblems(const SDefinitions& definitions,
                                            const std::map<std::string, SLiveOwner>& live);

} // namespace marrow::docs
