#pragma once
// Translates an HLSL (or adapted Cg) program stage to GLSL 3.30 for the OpenGL driver's shader
// materials: glslang's HLSL front end gives SPIR-V, SPIRV-Cross gives GLSL back. The result
// follows the conventions of the assembly translator: constants live in the register arrays
// vc[] / pc[] (the program's global constants laid out by register), samplers are s<register>,
// and the stages meet through vec4 varyings named after their semantics (v_TEXCOORD0, ...).

#include <set>
#include <string>

#include "video/ShaderConstantTable.h"

namespace brindle::video::hlsl {

struct SStage {
    std::string source;
    ShaderConstantTable constants;
    // The varyings the stage reads (pixel) or writes (vertex).
    std::set<std::string> varyings;
};

// The longest program text compiled.
inline constexpr size_t kMaxProgramText = 512 * 1024;

// For a vertex stage, pixelVaryings are declared as outputs even when the program does not
// write them, so the stages always link. False with the compiler's messages on failure.
bool translate(const std::string& text, const char* entryPoint, bool pixel,
               const std::set<std::string>& pixelVaryings, SStage& stage, std::string& messages);

} // namespace brindle::video::hlsl
