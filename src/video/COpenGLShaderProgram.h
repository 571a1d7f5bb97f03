#pragma once
#include <epoxy/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "video/COpenGLMaterialUniforms.h"
#include "video/OpenGLProgramLink.h"
#include "video/ShaderConstantTable.h"

namespace brindle::video {

// One linked program of a shader material, shared by every material made from the same source
// texts (the driver caches them by text). Constant registers of assembly stages are the
// uniform arrays vc[] and pc[]; high-level stages list their constants by name.
class COpenGLShaderProgram {
public:
    using Failure = EGLProgramFailure;

    // Compiles and links; on failure returns null with the stage that failed and GL's log.
    // context is the driver's context token: the program is deleted only while it lives.
    static std::shared_ptr<COpenGLShaderProgram> link(const std::string& vertexSource,
                                                      const std::string& pixelSource,
                                                      std::weak_ptr<void> context, Failure& failure,
                                                      std::string& log);
    ~COpenGLShaderProgram();
    COpenGLShaderProgram(const COpenGLShaderProgram&) = delete;
    COpenGLShaderProgram& operator=(const COpenGLShaderProgram&) = delete;

    GLuint program() const { return m_program; }
    const SMaterialUniforms& uniforms() const { return m_uniforms; }

    // Register constants (count in registers); registers past the stage's array are ignored.
    // The program must be current.
    void setRegisters(bool pixel, const float* data, int32_t startRegister, int32_t count);

    // Floats from a float offset of the stage's register array (a named constant may start
    // inside a register); what lies past the array is ignored. The program must be current.
    bool setFloats(bool pixel, int floatOffset, const float* data, int count);

    // The bump matrices (m00, m01, m10, m11) and luminance scale and offset of the eight texture
    // stages, for texbem, texbeml and bem. The program must be current.
    void setBumpEnvironment(const float matrices[8][4], const float luminance[8][2]) const;

    // The constant tables of high-level stages (filled by whoever translated them).
    ShaderConstantTable constants[2]; // vertex, pixel

private:
    COpenGLShaderProgram(GLuint program, std::weak_ptr<void> context);

    GLuint m_program = 0;
    std::weak_ptr<void> m_context;
    SMaterialUniforms m_uniforms;
    GLint m_registers[2] = {-1, -1};    // vc, pc
    GLint m_bumpMatrix = -1, m_bumpLuminance = -1;
    GLint m_registerCount[2] = {0, 0};
    std::vector<GLint> m_elementLocations[2];
    // What the register arrays hold, for writes that cover part of a register.
    std::vector<float> m_shadow[2];
};

} // namespace brindle::video
