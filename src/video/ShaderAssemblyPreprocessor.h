#pragma once
// The preprocessor of shader assembly files, as the Direct3D 9 assembler ran it before reading
// instructions: #define and #undef of names (macros without parameters), #if, #ifdef, #ifndef,
// #elif, #else, #endif with C integer expressions and defined(), #include of another program
// file, and #error. #line and #pragma lines are dropped. Every directive line stays as an empty
// line, so the lines of the program keep their numbers; after an included file's text comes a
// "#line N" line that gives the parser the including file's numbering back.

#include <functional>
#include <string>

namespace brindle::video::shaderasm {

// Reads the file an #include line names; false with a reason when it cannot.
using IncludeReader = std::function<bool(const std::string& name, std::string& text, std::string& error)>;

// How deep #include lines may nest, and the longest text all the includes may make.
inline constexpr int kMaxIncludeDepth = 16;
inline constexpr size_t kMaxExpandedText = 2 * 1024 * 1024;

// False with "line N: ..." in error. Without a reader, an #include is an error.
bool preprocess(const std::string& text, const IncludeReader& include, std::string& out, std::string& error);

} // namespace brindle::video::shaderasm
