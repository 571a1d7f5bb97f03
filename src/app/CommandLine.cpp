/*
 * Turns the process arguments into an SCommandLine by walking the words left to right and
 * returning as soon as anything but a run is settled. It also enters the game folder with POSIX
 * stat and chdir, and builds the version and help texts. main prints those texts, and it calls
 * enterGameFolder only when the action is EA_RUN and a folder was given.
 */
#include "app/CommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/CMarrowMain.h"

namespace marrow {

SCommandLine parseCommandLine(int argc, const char* const* argv) {
    SCommandLine out;
    // Sets EA_BAD and the reason, then returns a copy of out, so each check can end parsing with
    // one return; fields set earlier, such as watch, stay in the copy.
    auto refuse = [&out](std::string why) {
        out.action = SCommandLine::EA_BAD;
        out.error = std::move(why);
        return out;
    };
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        // A null entry becomes an empty word. Before the folder it is refused below as an empty
        // folder; after the folder it becomes an empty script argument.
        const std::string arg = argv[i] ? argv[i] : "";
        // Once the folder is set, later words pass to the scripts untouched, even ones beginning
        // with '-'. For example `marrow --watch game -v x` gives folder "game", arguments
        // {"-v","x"} and watch true.
        if (!out.gameFolder.empty()) { // everything after the game folder is the game's
            out.scriptArguments.push_back(arg);
            continue;
        }
        // A lone "-" has size 1, so it is taken as the folder. After "--", a word such as "-x" is
        // a folder name too.
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            // --version and --help return at once, so any words after them are ignored.
            if (arg == "--version") {
                out.action = SCommandLine::EA_VERSION;
                return out;
            }
            if (arg == "--help" || arg == "-h") {
                out.action = SCommandLine::EA_HELP;
                return out;
            }
            if (arg == "--watch") {
                out.watch = true;
                continue;
            }
            if (arg == "--") {
                optionsEnded = true;
                continue;
            }
            // --new needs exactly one non-empty word after it and nothing more. `--new g` makes g,
            // while `--new g x`, `--new` and `--new ""` are refused.
            if (arg == "--new") {
                if (i + 1 >= argc || !argv[i + 1] || !*argv[i + 1])
                    return refuse("--new needs the folder to make");
                if (i + 2 < argc)
                    return refuse("--new takes one folder");
                out.action = SCommandLine::EA_NEW;
                out.gameFolder = argv[i + 1];
                return out;
            }
            // Any other word that starts with '-' before the folder is refused, for example "-v".
            return refuse("unknown option " + arg);
        }
        if (arg.empty())
            return refuse("the game folder is empty");
        out.gameFolder = arg;
    }
    // With no folder given, gameFolder stays empty and the action stays EA_RUN, so the working
    // directory is the game root.
    return out;
}

std::string versionText() { return std::string("Marrow ") + kProductVersion + " (engine " + kEngineVersion + ")\n"; }

std::string helpText() {
    return "Usage: marrow [--watch] [game-folder [words...]] | --new <folder> | --version | --help\n"
           "Runs the game in game-folder (default: the working directory): marrow.cfg and marrow/main.lua or "
           "marrow/info.pak; the words after it reach the scripts as the table arg.\n"
           "--watch restarts the scripts when a file of the game changes (as CTRL+R does).\n"
           "--new makes a folder with a starter game to begin from.\n"
           "--version prints the engine version, --help this text.\n";
}

bool enterGameFolder(const std::string& folder, std::string& error) {
    struct stat st {};
    // stat follows symbolic links, so a link to a folder is accepted. errno from the failed call
    // supplies the reason text.
    if (stat(folder.c_str(), &st) != 0) {
        error = "the game folder " + folder + " cannot be found: " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = folder + " is not a folder";
        return false;
    }
    // chdir changes the working directory for the whole process, so every relative path after this
    // resolves inside the game folder.
    if (chdir(folder.c_str()) != 0) {
        error = "the game folder " + folder + " cannot be entered: " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace marrow
