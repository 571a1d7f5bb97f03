#pragma once
#include <string>

namespace marrow {

// What the process was asked to do: `marrow [game-folder]`, `marrow --version`,
// `marrow --help`.
struct SCommandLine {
    enum EAction { EA_RUN, EA_VERSION, EA_HELP, EA_BAD };
    EAction action = EA_RUN;
    // The game root to run; empty: the working directory.
    std::string gameFolder;
    // Why the arguments were refused (EA_BAD).
    std::string error;
};

SCommandLine parseCommandLine(int argc, const char* const* argv);

// One line: product and engine version.
std::string versionText();
// Three lines: usage, what the folder holds, the two options.
std::string helpText();

// Makes folder the working directory, and so the game root. False, with the reason in
// error, when it is not a folder that can be entered.
bool enterGameFolder(const std::string& folder, std::string& error);

} // namespace marrow
