#pragma once
// Reads vertex and pixel shader assembly text (vs_1_1 .. vs_3_0, ps_1_1 .. ps_3_0) into a list of
// instructions with their registers, modifiers, swizzles and masks. The text comes from game
// files: every malformed piece is an error with its line number, never a crash.

#include <cstdint>
#include <string>
#include <vector>

namespace brindle::video::shaderasm {

enum class RegType : uint8_t {
    Temp,        // r#
    Input,       // v#
    Const,       // c#
    ConstInt,    // i#
    ConstBool,   // b#
    Texture,     // t# (texture coordinates, or the texture result in ps_1_1..1_3)
    Sampler,     // s#
    Address,     // a0
    Loop,        // aL
    Position,    // oPos
    Fog,         // oFog
    PointSize,   // oPts
    ColorOut,    // oD# (vertex), oC# (pixel)
    TexCoordOut, // oT#
    Output,      // o# (vs_3_0)
    DepthOut,    // oDepth
    PixelPos,    // vPos
    Face,        // vFace
};

struct Register {
    RegType type = RegType::Temp;
    int index = 0;
    // Relative addressing: c[a0.x + index] or v[aL + index].
    bool relative = false;
    RegType relativeType = RegType::Address;
    uint8_t relativeComponent = 0;
};

enum class SourceModifier : uint8_t { None, Bias, SignedScale, Complement, Times2, Abs, DivideZ, DivideW, Not };

struct Source {
    Register reg;
    uint8_t swizzle[4] = {0, 1, 2, 3};
    bool hasSwizzle = false;
    bool negate = false;
    SourceModifier modifier = SourceModifier::None;
};

struct Dest {
    Register reg;
    uint8_t mask = 0xF; // bit 0 x .. bit 3 w
};

struct Instruction {
    std::string op; // lower case, with its comparison for if/break/setp ("if_gt")
    int line = 0;
    bool saturate = false;
    int shift = 0; // _x2 1, _x4 2, _x8 3, _d2 -1, ...
    bool hasDest = false;
    Dest dest;
    std::vector<Source> sources;
};

enum class SamplerKind : uint8_t { Tex2D, Cube, Volume };

struct Declaration {
    std::string usage; // "position", "texcoord", "color", ... (empty for ps_2_0 "dcl t0")
    int usageIndex = 0;
    Register reg;
    uint8_t mask = 0xF;
    SamplerKind sampler = SamplerKind::Tex2D;
};

struct Definition {
    Register reg;
    float f[4] = {0, 0, 0, 0}; // def; defi values are kept as floats, defb as 0/1
};

struct Program {
    bool pixel = false;
    int major = 0, minor = 0;
    std::vector<Instruction> instructions;
    std::vector<Declaration> declarations;
    std::vector<Definition> definitions;
};

// How many registers of a type a program of this kind and version may address (0: none).
int registerLimit(const Program& program, RegType type);

// Parses the text; false with "line N: ..." in error when the program is not valid.
bool parse(const std::string& text, Program& program, std::string& error);

} // namespace brindle::video::shaderasm
