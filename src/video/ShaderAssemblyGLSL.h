#pragma once
// Turns a parsed shader assembly program into a GLSL 3.30 stage of the OpenGL driver's shader
// materials. The stages meet through varyings named after the vertex output they carry
// (v_COLOR0, v_COLOR1, v_TEXCOORD0..7, ...), so an assembly pixel program links with the
// driver's fixed vertex stage and with vertex programs of any source form.
//
// Constant registers are the uniform arrays vc[] (vertex) and pc[] (pixel); samplers are
// s0, s1, ... bound to the texture units of the same number. Vertex programs take the driver's
// vertex attributes (0 position, 1 normal, 2 colour as BGRA bytes, 3 and 4 texture coordinates)
// and a uniform uFlipY, and give positions with the depth range -w..w of GL.

#include <string>
#include <utility>
#include <vector>

#include "video/ShaderAssemblyParser.h"
#include "video/ShaderAssemblyPreprocessor.h"

namespace brindle::video::shaderasm {

struct GLSLStage {
    std::string source;
    // Length of the constant array the stage declares (0: none).
    int constantCount = 0;
    // The samplers the stage reads and their kinds, by unit.
    std::vector<std::pair<int, SamplerKind>> samplers;
};

// The most instructions a program may have: far beyond what the targets allow, low enough that
// a huge file is refused before the GL compiler spends time on it.
inline constexpr size_t kMaxInstructions = 4096;
// The most instructions one run of a program may execute, loops counted with their iterations
// (the least Direct3D 9 guarantees to vs_3_0 and ps_3_0 programs).
inline constexpr long kMaxExecutedInstructions = 65535;
// The longest program text read.
inline constexpr size_t kMaxProgramText = 512 * 1024;

// False with a message in error for what GLSL cannot express (nesting errors, too many
// instructions, sampler kinds in conflict).
bool toGLSL(const Program& program, GLSLStage& stage, std::string& error);

// Preprocesses, parses and translates; error starts with the line for parse errors, and shows
// the program's bytes only as printable text. include reads the files of #include lines (none:
// the program was not read from a file, and an #include is refused).
bool translate(const std::string& text, GLSLStage& stage, bool& isPixel, std::string& error,
               const IncludeReader& include = {});

} // namespace brindle::video::shaderasm
