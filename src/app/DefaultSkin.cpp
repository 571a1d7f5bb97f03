/*
 * Finds the default skin package among the engine content and hands it to the GUI skin, using the
 * video driver to load it.
 */
#include "app/DefaultSkin.h"

#include "app/EngineContent.h"

#include <filesystem>
#include <system_error>

#include "core/ILogger.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUISkin.h"
#include "video/IVideoDriver.h"

namespace marrow {

using namespace kiln;

std::string findDefaultSkinPackage(const std::string& exePath) {
    const std::string path = findEngineContent(exePath, "guiskin.spr");
    std::error_code error;
    // Rejects a path that exists but is not a regular file, such as a folder named guiskin.spr.
    // The error_code turns a filesystem failure into "not found" rather than an exception.
    return !path.empty() && std::filesystem::is_regular_file(path, error) ? path : std::string();
}

bool loadDefaultSkin(gui::IGUIEnvironment& env, const std::string& exePath) {
    video::IVideoDriver* driver = env.getVideoDriver();
    gui::IGUISkin* skin = env.getSkin();
    // Without a driver or a skin there is nothing to load into, so this returns false without
    // logging a warning.
    if (!driver || !skin)
        return false;
    const std::string path = findDefaultSkinPackage(exePath);
    video::ISpritePackage* package = path.empty() ? nullptr : driver->getSpritePackage(path.c_str());
    if (!package) {
        logText("The default GUI skin (content/guiskin.spr) could not be loaded; using the plain skin.", ELL_WARNING);
        return false;
    }
    skin->setSpritePackage(package);
    return true;
}

} // namespace marrow
