// Process entry: one game main, initialised, run frame by frame until it stops, shut down.
// The game root (marrow.cfg and the folder marrow/) is the working directory, or the folder
// given as the first word, which becomes the working directory; the words after it go to the
// scripts as the table arg.
#include <cstdio>
#include <string>

#include "app/CMarrowMain.h"
#include "app/CommandLine.h"
#include "app/DeviceFactories.h"
#include "app/EngineContent.h"
#include "app/StarterGame.h"
#include "script/CLuaManager.h"

int main(int argc, char** argv) {
    const marrow::SCommandLine command = marrow::parseCommandLine(argc, argv);
    switch (command.action) {
    case marrow::SCommandLine::EA_VERSION:
        std::fputs(marrow::versionText().c_str(), stdout);
        return 0;
    case marrow::SCommandLine::EA_HELP:
        std::fputs(marrow::helpText().c_str(), stdout);
        return 0;
    case marrow::SCommandLine::EA_BAD:
        std::fprintf(stderr, "marrow: %s\n%s", command.error.c_str(), marrow::helpText().c_str());
        return 2;
    case marrow::SCommandLine::EA_NEW: {
        std::string error;
        if (!marrow::makeStarterGame(command.gameFolder, marrow::currentExecutablePath(), error)) {
            std::fprintf(stderr, "marrow: %s\n", error.c_str());
            return 1;
        }
        std::printf("Made a new game in %s; run it with: marrow %s\n", command.gameFolder.c_str(),
                    command.gameFolder.c_str());
        return 0;
    }
    case marrow::SCommandLine::EA_RUN:
        break;
    }
    if (!command.gameFolder.empty()) {
        std::string error;
        if (!marrow::enterGameFolder(command.gameFolder, error)) {
            std::fprintf(stderr, "marrow: %s\n", error.c_str());
            return 1;
        }
    }
    marrow::lua::CLuaManager::setScriptArguments(command.gameFolder, command.scriptArguments);

    marrow::installDeviceFactories();
    auto* game = new marrow::CMarrowMain();
    game->setWatching(command.watch);
    game->init(); // a failed start leaves the game main not running
    while (game->isRunning())
        game->update();
    game->shutdown();
    delete game;
    return 0;
}
