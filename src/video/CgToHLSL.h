#pragma once
// Cg programs of the Direct3D 9 era are HLSL with a few words of their own; this turns those
// words into HLSL so that the HLSL front end compiles the program.
#include <string>

namespace brindle::video::cg {

std::string toHLSL(const std::string& cgProgram);

} // namespace brindle::video::cg
