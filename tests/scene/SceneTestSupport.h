#pragma once
// A scene manager on the OpenGL driver of a hidden window (SDL offscreen), with a file system
// whose "$MESHES$" alias points at a fresh temporary folder.
#include "io/IFileSystem.h"
#include "scene/SceneManagerFactory.h"
#include "video/VideoTestSupport.h"

namespace scenetest {

using namespace kiln;
using namespace kiln::video;
using kiln::scene::ISceneManager;
using videotest::GLWindow;
using videotest::LogCapture;
using videotest::TempDir;

struct GLScene {
    GLScene() {
        fileSystem = io::createFileSystem();
        fileSystem->setAlias("$MESHES$", dir.path());
        if (window.driver)
            scene = brindle::scene::createSceneManager(window.driver, fileSystem);
    }
    ~GLScene() {
        if (scene)
            scene->drop();
        fileSystem->drop();
    }
    GLScene(const GLScene&) = delete;
    GLScene& operator=(const GLScene&) = delete;

    // Clears to black, draws the scene, reads the frame back.
    void drawFrame() {
        window.driver->beginScene(true, true, 0xFF000000);
        scene->drawAll();
        window.driver->flush2dBatch();
    }
    uint32_t pixel(int x, int y) { return window.pixel(x, y); }

    TempDir dir;
    GLWindow window{160, 120};
    io::IFileSystem* fileSystem = nullptr;
    ISceneManager* scene = nullptr;
};

} // namespace scenetest
