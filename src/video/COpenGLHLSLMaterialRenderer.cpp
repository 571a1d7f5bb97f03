/*
 * Sets shader constants by name for HLSL and Cg materials. Both named setters go through setNamed,
 * which searches the called stage's constant table and then the other stage's, then uploads
 * through the shared program's setFloats. A miss calls the virtual reportMissing. The HLSL version
 * lists the called stage's variables with their registers on every miss. The Cg renderer overrides
 * it to list both stages once per renderer, and turns the register-based setters into warnings.
 */
#include "video/COpenGLHLSLMaterialRenderer.h"

#include <algorithm>
#include <string>

#include "core/ILogger.h"

namespace brindle::video {

bool COpenGLHLSLMaterialRenderer::setVertexConstant(const char* name, const float* floats, int32_t count) {
    return setNamed(false, name, floats, count);
}

bool COpenGLHLSLMaterialRenderer::setPixelConstant(const char* name, const float* floats, int32_t count) {
    return setNamed(true, name, floats, count);
}

bool COpenGLHLSLMaterialRenderer::setNamed(bool pixel, const char* name, const float* floats, int32_t count) {
    // The list {pixel, !pixel} tries the called stage first; table index 1 is the pixel stage and
    // 0 the vertex stage.
    for (bool stage : {pixel, !pixel}) {
        const SShaderVariable* v = findVariable(m_program->constants[stage ? 1 : 0], name);
        if (!v)
            continue;
        // count registers of four floats, never past the variable's own floats.
        const int floatCount = std::min(std::max(count, 1) * 4, v->floatCount);
        // For example, count 0 still asks for 4 floats, and 3 registers for a 9-float variable
        // give min(12, 9) = 9 floats.
        if (!m_program->setFloats(stage, v->floatOffset, floats, floatCount))
            logText("Error setting float array for HLSL variable", ELL_WARNING);
        // A variable that was found counts as set even when setFloats returns false; only the
        // warning shows it.
        return true;
    }
    reportMissing(pixel, name);
    return false;
}

void COpenGLHLSLMaterialRenderer::reportMissing(bool pixel, const char* name) {
    logText(("HLSL Variable to set not found: '" + std::string(name) + "'. Available variables are:").c_str(),
            ELL_WARNING);
    for (const SShaderVariable& v : m_program->constants[pixel ? 1 : 0])
        logText(("  '" + v.name + "' Registers:[begin:" + std::to_string(v.registerBegin) +
                 ", count:" + std::to_string(v.registerCount) + "]")
                    .c_str(),
                ELL_WARNING);
}

void COpenGLCGMaterialRenderer::setVertexConstants(const float*, int32_t, int32_t) {
    logText("Cannot set constant, please use high level shader call instead.", ELL_WARNING);
}

void COpenGLCGMaterialRenderer::setPixelConstants(const float*, int32_t, int32_t) {
    logText("Cannot set constant, please use high level shader call instead.", ELL_WARNING);
}

void COpenGLCGMaterialRenderer::reportMissing(bool, const char* name) {
    // The flag belongs to the renderer, so only its first missing name is logged, whatever the
    // stage or name.
    if (m_reportedMissing)
        return;
    m_reportedMissing = true;
    logText(("CG variable not found: '" + std::string(name) + "'. Available variables are:").c_str(), ELL_WARNING);
    const char* headings[2] = {"Vertex program parameters:", "Pixel program parameters:"};
    for (int stage = 0; stage < 2; ++stage) {
        logText(headings[stage], ELL_WARNING);
        for (const SShaderVariable& v : m_program->constants[stage]) {
            logText((" - " + v.name).c_str(), ELL_WARNING);
            logText((" - size " + std::to_string(v.floatCount)).c_str(), ELL_WARNING);
        }
    }
}

} // namespace brindle::video
