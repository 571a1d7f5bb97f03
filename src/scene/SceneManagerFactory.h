#pragma once
#include "scene/ISceneManager.h"

namespace kiln {
class IBrindleDevice;
}

namespace brindle::scene {

// A scene manager over a video driver and a file system; the caller owns the one reference.
// Null when driver is null.
kiln::scene::ISceneManager* createSceneManager(kiln::video::IVideoDriver* driver, kiln::io::IFileSystem* fileSystem);
// The scene manager of a device (its video driver and file system).
kiln::scene::ISceneManager* createSceneManager(kiln::IBrindleDevice& device);

} // namespace brindle::scene
