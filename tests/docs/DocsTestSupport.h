#pragma once
// Game folders for the docs tests: a generated game around some Lua code, with the demo's
// sprite package and font and a short sound beside it, so examples can name real files.
#include <string>
#include <vector>

namespace marrow::docs {

// Writes <build>/docs-games/<name>/ with marrow/main.lua = mainLua and the content files,
// and returns the folder.
std::string writeGameFolder(const std::string& name, const std::string& mainLua);

// Lua source that quotes text as a long string.
std::string luaLongString(const std::string& text);

// Network tests and examples listen on the loopback interface only.
void listenOnLoopbackOnly();

// Lines of a run that report a script error (the error screen, a handler's error).
std::vector<std::string> errorLines(const std::vector<std::string>& lines);

} // namespace marrow::docs
