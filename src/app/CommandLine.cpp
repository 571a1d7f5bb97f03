#include "app/CommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/CMarrowMain.h"

namespace marrow {

SCommandLine parseCommandLine(int argc, const char* const* argv) {
    SCommandLine out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (arg == "--version") {
            out.action = SCommandLine::EA_VERSION;
            return out;
        }
        if (arg == "--help" || arg == "-h") {
            out.action = SCommandLine::EA_HELP;
            return out;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            out.action = SCommandLine::EA_BAD;
            out.error = "unknown option " + arg;
            return out;
        }
        if (arg.empty() || !out.gameFolder.empty()) {
            out.action = SCommandLine::EA_BAD;
            out.error = arg.empty() ? "the game folder is empty" : "only one game folder can be given";
            return out;
        }
        out.gameFolder = arg;
    }
    return out;
}

std::string versionText() { return std::string("Marrow ") + kProductVersion + " (engine " + kEngineVersion + ")\n"; }

std::string helpText() {
    return "Usage: marrow [game-folder] | --version | --help\n"
           "Runs the game in game-folder (default: the working directory): marrow.cfg and marrow/main.lua or "
           "marrow/info.pak.\n"
           "--version prints the engine version, --help this text.\n";
}

bool enterGameFolder(const std::string& folder, std::string& error) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        error = "the game folder " + folder + " cannot be found: " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = folder + " is not a folder";
        return false;
    }
    if (chdir(folder.c_str()) != 0) {
        error = "the game folder " + folder + " cannot be entered: " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace marrow
