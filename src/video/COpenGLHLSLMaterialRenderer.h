#pragma once
#include "video/COpenGLShaderMaterialRenderer.h"

namespace brindle::video {

// A shader material from HLSL programs: constants by register as for assembly programs, and
// by the names of the programs' constant tables. A name the called stage does not list is
// looked up in the other stage's table (scripts only reach the pixel call); a name neither
// lists is reported with the called stage's table.
class COpenGLHLSLMaterialRenderer : public COpenGLShaderMaterialRenderer {
public:
    using COpenGLShaderMaterialRenderer::COpenGLShaderMaterialRenderer;

    bool setVertexConstant(const char* name, const float* floats, int32_t count) override;
    bool setPixelConstant(const char* name, const float* floats, int32_t count) override;

protected:
    // Sets the named constant of either stage (the called one first); false when neither has it.
    bool setNamed(bool pixel, const char* name, const float* floats, int32_t count);
    virtual void reportMissing(bool pixel, const char* name);
};

// A shader material from Cg programs (adapted to HLSL): constants by name only, and a missing
// name lists both programs' parameters the first time only.
class COpenGLCGMaterialRenderer : public COpenGLHLSLMaterialRenderer {
public:
    using COpenGLHLSLMaterialRenderer::COpenGLHLSLMaterialRenderer;

    void setVertexConstants(const float* data, int32_t startRegister, int32_t count) override;
    void setPixelConstants(const float* data, int32_t startRegister, int32_t count) override;

protected:
    void reportMissing(bool pixel, const char* name) override;

private:
    bool m_reportedMissing = false;
};

} // namespace brindle::video
