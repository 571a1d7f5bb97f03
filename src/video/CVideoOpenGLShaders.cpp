// The OpenGL driver's shader materials: assembly programs through our own translator, HLSL and
// Cg through glslang and SPIRV-Cross. Linked programs are cached by the source texts they came
// from, so a material made twice compiles once.

#include <cmath>

#include "core/ILogger.h"
#include "video/CgToHLSL.h"
#include "video/COpenGLHLSLMaterialRenderer.h"
#include "video/COpenGLShaderMaterialRenderer.h"
#include "video/COpenGLShaders.h"
#include "video/CVideoOpenGL.h"
#include "video/HLSLToGLSL.h"
#include "video/ShaderAssemblyGLSL.h"

namespace brindle::video {

namespace {

// The pixel stage of a material that has a vertex program only: texture times diffuse colour.
constexpr const char* kShaderFixedPixel = R"(#version 330 core
in vec4 v_COLOR0;
in vec4 v_TEXCOORD0;
uniform sampler2D s0;
uniform bool uHasTex0;
out vec4 fragColor;
void main() {
    fragColor = (uHasTex0 ? texture(s0, v_TEXCOORD0.xy) : vec4(1.0)) * v_COLOR0;
}
)";

// Builds the cache key from the kind and each part in order. Every part adds a NUL separator, and
// a present part then adds '+' and its text, so a missing program never shares a key with a given
// one, and "ab" followed by "c" never meets "a" followed by "bc".
std::string cacheKey(const char* kind, std::initializer_list<const char*> parts) {
    std::string key = kind;
    for (const char* part : parts) {
        key += '\0';
        if (part) {
            key += '+';
            key += part;
        }
    }
    return key;
}

// A failure line followed by the compiler's messages.
void logLines(const char* text, const std::string& messages) {
    // The failure line always goes out; the compiler's messages follow only when there are any.
    logText(text, ELL_ERROR);
    if (!messages.empty())
        logText(messages.c_str(), ELL_ERROR);
}

} // namespace

// A base type outside the fixed range becomes EMT_SOLID. The caller's variable is changed in
// place, so the renderer is built with the same clamped number whose renderer is returned here.
IMaterialRenderer* CVideoOpenGL::baseRenderer(int32_t& baseMaterial) {
    if (baseMaterial < 0 || baseMaterial >= EMT_COUNT)
        baseMaterial = EMT_SOLID;
    return getMaterialRenderer(baseMaterial);
}

// Releases the reference that new gave once the renderer is registered; the material type number
// comes straight from addMaterialRenderer.
int32_t CVideoOpenGL::addShaderRenderer(COpenGLShaderMaterialRenderer* renderer) {
    const int32_t type = addMaterialRenderer(renderer, nullptr);
    renderer->drop();
    return type;
}

int32_t CVideoOpenGL::addShaderMaterial(const char* vertexProgram, const char* pixelProgram,
                                        IShaderConstantSetCallBack* callback, int32_t baseMaterial,
                                        int32_t userData) {
    // Without a working context nothing can be compiled; -1 is the failure value on every path of
    // these functions.
    if (!m_initialized)
        return -1;
    // Keyed by both source texts: adding the same pair again reuses the linked program, and only a
    // new material renderer (with its own callback and base) is registered.
    const std::string key = cacheKey("asm", {vertexProgram, pixelProgram});
    std::shared_ptr<COpenGLShaderProgram> program;
    if (auto it = m_shaderPrograms.find(key); it != m_shaderPrograms.end()) {
        program = it->second;
    } else {
        // A stage that is not given falls back to the fixed vertex shader or to kShaderFixedPixel,
        // so a material may supply just one program.
        std::string vertexGLSL = shaders::shaderFixedVertex(), pixelGLSL = kShaderFixedPixel, error;
        shaderasm::GLSLStage stage;
        bool isPixel = false;
        // Builds an include reader for one stage; the stage flag goes to readProgramInclude, so
        // each program looks up its includes as a vertex or a pixel program.
        auto includeFor = [this](bool pixel) {
            return [this, pixel](const std::string& name, std::string& text, std::string& why) {
                return readProgramInclude(pixel, name, text, why);
            };
        };
        if (vertexProgram) {
            // translate reports whether the text is a pixel program. The comma expression stores a
            // message and yields true, so a program of the wrong kind fails through the same
            // logging and -1 return as a translation error.
            if (!shaderasm::translate(vertexProgram, stage, isPixel, error, includeFor(false)) ||
                (isPixel && (error = "a pixel program where the vertex program belongs", true))) {
                logLines("Vertex shader compilation failed:", error);
                return -1;
            }
            // stage is reused for the pixel translation, so the vertex source is copied out before
            // it is overwritten.
            vertexGLSL = stage.source;
        }
        if (pixelProgram) {
            if (!shaderasm::translate(pixelProgram, stage, isPixel, error, includeFor(true)) ||
                (!isPixel && (error = "a vertex program where the pixel program belongs", true))) {
                logLines("Pixel shader compilation failed:", error);
                return -1;
            }
            pixelGLSL = stage.source;
        }
        COpenGLShaderProgram::Failure failure;
        std::string log;
        // The failure value says which stage did not compile and picks the message; the context
        // token goes with the program.
        program = COpenGLShaderProgram::link(vertexGLSL, pixelGLSL, m_contextToken, failure, log);
        if (!program) {
            logLines(failure == COpenGLShaderProgram::Failure::VertexStage ? "Could not create vertex shader."
                                                                           : "Could not create pixel shader.",
                     log);
            return -1;
        }
        // Only linked programs are cached, so a source that fails is translated and compiled again
        // each time it is added.
        m_shaderPrograms.emplace(key, program);
    }
    // baseMaterial may be clamped here, and the renderer receives the clamped number.
    IMaterialRenderer* base = baseRenderer(baseMaterial);
    return addShaderRenderer(new COpenGLShaderMaterialRenderer(program, base, baseMaterial, callback, userData));
}

int32_t CVideoOpenGL::addHighLevelShaderMaterial(const char* vertexProgram, const char* vertexEntry,
                                                 int vertexTarget, const char* pixelProgram, const char* pixelEntry,
                                                 int pixelTarget, IShaderConstantSetCallBack* callback,
                                                 int32_t baseMaterial, int32_t userData) {
    if (!m_initialized)
        return -1;
    // The targets name what the program may use; the GL compiler takes any, so they only
    // have to be valid.
    if (vertexProgram && (vertexTarget < 0 || vertexTarget >= 4)) {
        logText("Invalid HLSL vertex shader compilation target", ELL_ERROR);
        return -1;
    }
    // Pixel targets accept eight values, vertex targets four; a target is checked only when its
    // program is given.
    if (pixelProgram && (pixelTarget < 0 || pixelTarget >= 8)) {
        logText("Invalid HLSL pixel shader compilation target", ELL_ERROR);
        return -1;
    }
    // HLSL and Cg share one path; the flag picks the Cg prelude, the cache key kind, the messages
    // and the renderer class.
    return addHighLevelMaterial(false, vertexProgram, vertexEntry, pixelProgram, pixelEntry, callback, baseMaterial,
                                userData);
}

int32_t CVideoOpenGL::addCgShaderMaterial(const char* vertexProgram, const char* vertexEntry,
                                          const char* pixelProgram, const char* pixelEntry,
                                          IShaderConstantSetCallBack* callback, int32_t baseMaterial,
                                          int32_t userData) {
    if (!m_initialized)
        return -1;
    return addHighLevelMaterial(true, vertexProgram, vertexEntry, pixelProgram, pixelEntry, callback, baseMaterial,
                                userData);
}

int32_t CVideoOpenGL::addHighLevelMaterial(bool cg, const char* vertexProgram, const char* vertexEntry,
                                           const char* pixelProgram, const char* pixelEntry,
                                           IShaderConstantSetCallBack* callback, int32_t baseMaterial,
                                           int32_t userData) {
    // Missing or empty entry names become "main" before the key is built, so leaving the name out
    // and writing "main" share one cached program.
    if (!vertexEntry || !*vertexEntry)
        vertexEntry = "main";
    if (!pixelEntry || !*pixelEntry)
        pixelEntry = "main";
    const std::string key = cacheKey(cg ? "cg" : "hlsl", {vertexProgram, vertexEntry, pixelProgram, pixelEntry});
    std::shared_ptr<COpenGLShaderProgram> program;
    if (auto it = m_shaderPrograms.find(key); it != m_shaderPrograms.end()) {
        program = it->second;
    } else {
        hlsl::SStage vertex, pixel;
        std::string messages;
        std::string vertexGLSL = shaders::shaderFixedVertex(), pixelGLSL = kShaderFixedPixel;
        // The pixel stage is translated first because its varyings are handed to the vertex
        // translation, which then writes outputs matching the pixel inputs; without a pixel
        // program the vertex stage gets the default, empty set.
        if (pixelProgram) {
            // Cg text gets the prelude from cg::toHLSL, which maps the fixed types to float, and
            // is then compiled as HLSL.
            const std::string text = cg ? cg::toHLSL(pixelProgram) : std::string(pixelProgram);
            if (!hlsl::translate(text, pixelEntry, true, {}, pixel, messages)) {
                logLines(cg ? "Error creating CG pixel program" : "HLSL pixel shader compilation failed:", messages);
                return -1;
            }
            pixelGLSL = pixel.source;
        }
        if (vertexProgram) {
            const std::string text = cg ? cg::toHLSL(vertexProgram) : std::string(vertexProgram);
            if (!hlsl::translate(text, vertexEntry, false, pixel.varyings, vertex, messages)) {
                logLines(cg ? "Error creating CG vertex program" : "HLSL vertex shader compilation failed:",
                         messages);
                return -1;
            }
            vertexGLSL = vertex.source;
        }
        COpenGLShaderProgram::Failure failure;
        std::string log;
        program = COpenGLShaderProgram::link(vertexGLSL, pixelGLSL, m_contextToken, failure, log);
        if (!program) {
            const bool vertexFailed = failure == COpenGLShaderProgram::Failure::VertexStage;
            logLines(cg ? (vertexFailed ? "Error loading CG vertex program" : "Error loading CG pixel program")
                        : (vertexFailed ? "Could not create hlsl vertex shader." : "Could not create hlsl pixel shader."),
                     log);
            return -1;
        }
        // The constant tables go on the program, index 0 for vertex and 1 for pixel; a stage that
        // was not given keeps the default table of its SStage.
        program->constants[0] = vertex.constants;
        program->constants[1] = pixel.constants;
        m_shaderPrograms.emplace(key, program);
    }
    IMaterialRenderer* base = baseRenderer(baseMaterial);
    // Cg materials get their own renderer class over the same cached program type.
    if (cg)
        return addShaderRenderer(new COpenGLCGMaterialRenderer(program, base, baseMaterial, callback, userData));
    return addShaderRenderer(new COpenGLHLSLMaterialRenderer(program, base, baseMaterial, callback, userData));
}

void CVideoOpenGL::setBumpEnvironment(int32_t stage, float m00, float m01, float m10, float m11,
                                      float luminanceScale, float luminanceOffset) {
    // Stages 0 to 7 match the eight rows of the bump arrays; any other stage is ignored.
    if (stage < 0 || stage >= 8)
        return;
    const float matrix[4] = {m00, m01, m10, m11};
    for (int i = 0; i < 4; ++i)
        m_bumpMatrix[stage][i] = std::isfinite(matrix[i]) ? matrix[i] : 0.f;
    m_bumpLuminance[stage][0] = std::isfinite(luminanceScale) ? luminanceScale : 0.f;
    m_bumpLuminance[stage][1] = std::isfinite(luminanceOffset) ? luminanceOffset : 0.f;
}

// ------------------------------------------------------------------------ renderer services

void CVideoOpenGL::setVertexShaderConstant(const float* data, int32_t startRegister, int32_t count) {
    // Constants reach a shader only while its callback runs and m_activeShader is set; at any
    // other time they are dropped without notice.
    if (m_activeShader)
        m_activeShader->setVertexConstants(data, startRegister, count);
}

bool CVideoOpenGL::setVertexShaderConstant(const char* name, const float* floats, int32_t count) {
    // False when no shader callback is running or the name is null; otherwise whatever the
    // renderer reports for that name.
    return m_activeShader && name && m_activeShader->setVertexConstant(name, floats, count);
}

void CVideoOpenGL::setPixelShaderConstant(const float* data, int32_t startRegister, int32_t count) {
    if (m_activeShader)
        m_activeShader->setPixelConstants(data, startRegister, count);
}

bool CVideoOpenGL::setPixelShaderConstant(const char* name, const float* floats, int32_t count) {
    return m_activeShader && name && m_activeShader->setPixelConstant(name, floats, count);
}

} // namespace brindle::video
