// The shader program translators over arbitrary text: the first byte picks the form (shader
// assembly, HLSL vertex, HLSL pixel, Cg pixel), the rest is the program. Translation needs no
// GL context; what is checked is that every input gives GLSL or an error message. HLSL and Cg
// are compiled in a child process (glslang crashes on some programs); a crash contained there
// is the design working and comes back as an error message, so only what reaches this process
// is a finding. The seeds named glslang_crash_* are programs that crashed glslang.
#include <cstdint>
#include <string>

#include "QuietChildProcess.h"
#include "video/CgToHLSL.h"
#include "video/HLSLToGLSL.h"
#include "video/ShaderAssemblyGLSL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string error;
    bool ok = false;
    switch (data[0] % 4) {
    case 0: {
        brindle::video::shaderasm::GLSLStage stage;
        bool pixel = false;
        ok = brindle::video::shaderasm::translate(text, stage, pixel, error);
        if (ok && stage.source.empty())
            __builtin_trap();
        break;
    }
    default: {
        brindle::video::hlsl::SStage stage;
        const bool pixel = data[0] % 4 != 1;
        const std::string program = data[0] % 4 == 3 ? brindle::video::cg::toHLSL(text) : text;
        ok = brindle::video::hlsl::translate(program, "main", pixel, {}, stage, error);
        if (ok && stage.source.empty())
            __builtin_trap();
        break;
    }
    }
    if (!ok && error.empty())
        __builtin_trap(); // a refusal always says why
    return 0;
}
