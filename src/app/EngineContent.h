#pragma once
// Where a running engine finds the content it brings along (the default GUI skin, the starter
// game, the editor definitions): the one place that knows the three layouts.
#include <string>

namespace marrow {

// The path of name (a file or folder below the engine's content folder, e.g. "guiskin.spr" or
// "starter") for an executable at exePath, the first that exists of: "content/<name>" beside
// the executable (a game shipped with the engine in its folder, a bundle), the installed
// "../share/marrow/content/<name>" (/usr/bin/marrow), the build tree's "../../content/<name>"
// (the executables sit in build/src/app/ and build/tests/<area>/). Empty when there is none.
std::string findEngineContent(const std::string& exePath, const std::string& name);

// The running executable (/proc/self/exe), for findEngineContent.
std::string currentExecutablePath();

} // namespace marrow
