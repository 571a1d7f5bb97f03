#pragma once
#include <epoxy/gl.h>

#include <string>

namespace brindle::video {

enum class EGLProgramFailure { None, VertexStage, PixelStage, Link };

// Compiles both stages and links them into a program. On failure returns 0 with the step that
// failed and GL's log; nothing is left behind.
GLuint linkGLProgram(const char* vertexSource, const char* pixelSource, EGLProgramFailure& failure,
                     std::string& log);

} // namespace brindle::video
