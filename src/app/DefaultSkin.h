#pragma once
// The default GUI skin package (made by the build from tools/guiskin/) and where a running
// engine finds it.
#include <string>

namespace kiln::gui {
class IGUIEnvironment;
}

namespace marrow {

// The skin package for an executable at exePath: the engine content "guiskin.spr"
// (findEngineContent in app/EngineContent.h says where it is looked for). Empty when there is
// none.
std::string findDefaultSkinPackage(const std::string& exePath);

// Loads that package through the environment's video driver into its skin. Without the
// package the skin stays the plain built-in one and a warning says so; returns whether the
// package was loaded.
bool loadDefaultSkin(kiln::gui::IGUIEnvironment& env, const std::string& exePath);

} // namespace marrow
