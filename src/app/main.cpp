// Process entry: one game main, initialised, run frame by frame until it stops, shut down.
// The working directory is the game root (marrow.cfg and the folder marrow/).
#include "app/CMarrowMain.h"
#include "app/PlaceholderServices.h"

int main() {
    marrow::installDeviceFactories();
    auto* game = new marrow::CMarrowMain();
    game->init(); // a failed start leaves the game main not running
    while (game->isRunning())
        game->update();
    game->shutdown();
    delete game;
    return 0;
}
