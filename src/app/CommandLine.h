#pragma once
#include <string>
#include <vector>

namespace marrow {

// What the process was asked to do: `marrow [--watch] [game-folder [words...]]`,
// `marrow --new <folder>`, `marrow --version`, `marrow --help`. Options come before the game
// folder; every word after it belongs to the game's scripts.
struct SCommandLine {
    enum EAction { EA_RUN, EA_VERSION, EA_HELP, EA_NEW, EA_BAD };
    EAction action = EA_RUN;
    // The game root to run; empty: the working directory. For EA_NEW the folder to make.
    std::string gameFolder;
    // Words after the game folder: the scripts' global table arg.
    std::vector<std::string> scriptArguments;
    // --watch: restart the scripts when a file under the game folder changes.
    bool watch = false;
    // Why the arguments were refused (EA_BAD).
    std::string error;
};

SCommandLine parseCommandLine(int argc, const char* const* argv);

// One line: product and engine version.
std::string versionText();
// Usage, what the folder holds, one line per option.
std::string helpText();

// Makes folder the working directory, and so the game root. False, with the reason in
// error, when it is not a folder that can be entered.
bool enterGameFolder(const std::string& folder, std::string& error);

} // namespace marrow
