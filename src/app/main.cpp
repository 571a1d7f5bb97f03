// Process entry: one game main, initialised, run frame by frame until it stops, shut down.
// The game root (marrow.cfg and the folder marrow/) is the working directory, or the folder
// given as the one argument, which becomes the working directory.
#include <cstdio>
#include <string>

#include "app/CMarrowMain.h"
#include "app/CommandLine.h"
#include "app/DeviceFactories.h"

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

    marrow::installDeviceFactories();
    auto* game = new marrow::CMarrowMain();
    game->init(); // a failed start leaves the game main not running
    while (game->isRunning())
        game->update();
    game->shutdown();
    delete game;
    return 0;
}
