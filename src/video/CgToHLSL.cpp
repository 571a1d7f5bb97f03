#include "video/CgToHLSL.h"

namespace brindle::video::cg {

std::string toHLSL(const std::string& program) {
    // fixed is Cg's low-precision type; HLSL's nearest is float.
    std::string prelude = "#define fixed float\n";
    for (const char* n : {"1", "2", "3", "4"}) {
        prelude += std::string("#define fixed") + n + " float" + n + "\n";
        for (const char* m : {"1", "2", "3", "4"})
            prelude += std::string("#define fixed") + n + "x" + m + " float" + n + "x" + m + "\n";
    }
    prelude += "#line 1\n";
    return prelude + program;
}

} // namespace brindle::video::cg
