#pragma once
#include <string>
#include <vector>

namespace brindle::video {

// A named constant of a high-level program: where it sits in the stage's constant registers
// (four floats each) and how many floats it takes from there.
struct SShaderVariable {
    std::string name;
    int registerBegin = 0;
    int registerCount = 1;
    int floatOffset = 0; // from the start of register 0
    int floatCount = 4;
};

using ShaderConstantTable = std::vector<SShaderVariable>;

// The variable of that name, or null.
inline const SShaderVariable* findVariable(const ShaderConstantTable& table, const char* name) {
    for (const SShaderVariable& v : table)
        if (v.name == name)
            return &v;
    return nullptr;
}

} // namespace brindle::video
