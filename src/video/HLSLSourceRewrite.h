#pragma once
// Brings an HLSL program written for Direct3D 9 into the form glslang's HLSL front end reads,
// keeping its meaning and its line numbers (so the compiler's messages point at the game's
// lines):
// - effect-file pieces that do not belong to one program are dropped: technique and pass
//   blocks, `texture` objects, `sampler_state { ... }` initialisers and `< ... >` annotations;
// - global constants are laid out as Direct3D 9 does: each starts a register of its own (in
//   declaration order, around those pinned with register(cN) or packoffset);
// - `int` and `bool` globals (and `uniform` parameters) live in float registers, as in
//   Direct3D 9: the constant is a float and the program reads a copy of its own type;
// - flattened array initialisers (`float2 a[2] = {1, 2, 3, 4};`) get their inner braces;
// - every loop's condition also spends a budget shared by all loops of one program run, so no
//   program runs more than kMaxLoopIterations iterations however its loops are written, and a
//   program whose literal loop counts already pass that is refused.

#include <string>

namespace brindle::video::hlsl {

// The most loop iterations one run of a program (one vertex, one pixel) may take.
inline constexpr long kMaxLoopIterations = 65536;

// The prefix of the float constant that holds an int or bool global.
inline constexpr const char* kFloatCopyPrefix = "dx9_";

// False with a message when the program's own loop counts pass the limit.
bool rewriteForGlslang(const std::string& text, std::string& out, std::string& error);

} // namespace brindle::video::hlsl
