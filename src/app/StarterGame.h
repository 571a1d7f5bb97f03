#pragma once
// `marrow --new <folder>`: a new game folder from the starter game the engine brings along.
#include <string>

namespace marrow {

// Copies the starter game (engine content "starter") into folder, made when missing, and
// points its .luarc.json at the editor definitions (engine content "definitions"). Refuses a
// folder that exists and is not empty (nothing of the user's is ever overwritten). False, with
// the reason in error, when the game was not made.
bool makeStarterGame(const std::string& folder, const std::string& exePath, std::string& error);

} // namespace marrow
