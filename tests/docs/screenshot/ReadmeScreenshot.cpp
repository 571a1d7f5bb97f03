// Renders a game (the demo unless another folder is given) offscreen on the OpenGL driver
// and writes one frame as a PNG: the README's screenshot, through the build target
// readme_screenshot, which writes docs/demo.png; also handy to look at an example game.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/CMarrowMain.h"
#include "app/CRunLuaState.h"
#include "device/IBrindleDevice.h"
#include "harness/GameHarness.h"
#include "script/CLuaManager.h"
#include "video/CVideoOpenGL.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <output.png> [game folder]\n", argv[0]);
        return 2;
    }
    const int width = 800, height = 600;
    marrow::testing::SGameOptions options;
    options.sourceFolder = argc == 3 ? std::string(argv[2]) : std::string(MARROW_BINARY_DIR) + "/games/demo";
    options.replaceConfig = true;
    options.driver = "OpenGL";
    options.width = width;
    options.height = height;
    marrow::testing::CGameHarness game("readme-screenshot", options);
    auto* driver = game.device() ? dynamic_cast<brindle::video::CVideoOpenGL*>(game.device()->getVideoDriver())
                                 : nullptr;
    if (!driver) {
        std::fprintf(stderr, "no OpenGL 3.3 context (set SDL_VIDEODRIVER=offscreen)\n");
        return 1;
    }
    // Fly the ship up and to the right for a while, so it is turned and the coins spin.
    game.runFrames(2);
    kiln::event::SEvent key(kiln::event::EET_KEY);
    key.key.kind = kiln::event::EKK_PRESSED;
    key.key.keyCode = 38; // up
    game.postEvent(key);
    key.key.keyCode = 39; // right
    game.postEvent(key);
    game.runFrames(25);

    auto* state = static_cast<marrow::states::CRunLuaState*>(game.game()->getState());
    driver->beginScene(true, true, 0xFF000000);
    state->getLuaManager()->frameRender();
    const std::vector<uint32_t> argb = driver->readPixels(kiln::Rect2i(0, 0, width, height));
    driver->endScene();

    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < argb.size() && i * 3 + 2 < rgb.size(); ++i) {
        rgb[i * 3] = uint8_t(argb[i] >> 16);
        rgb[i * 3 + 1] = uint8_t(argb[i] >> 8);
        rgb[i * 3 + 2] = uint8_t(argb[i]);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, argv[1], 0, rgb.data(), width * 3, nullptr)) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], image.message);
        return 1;
    }
    std::printf("wrote %s\n", argv[1]);
    return 0;
}
