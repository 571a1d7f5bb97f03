#pragma once
#include <memory>

#include "video/COpenGLShaderProgram.h"
#include "video/IMaterialRenderer.h"

namespace brindle::video {

using namespace kiln;
using namespace kiln::video;

// A material type drawn by a shader program: the base material's renderer sets its states
// (blending) around the program, and the constant callback runs each time the material is set.
// This class serves assembly programs, whose constants are set by register.
class COpenGLShaderMaterialRenderer : public IMaterialRenderer {
public:
    // Grabs base and callback (either may be null).
    COpenGLShaderMaterialRenderer(std::shared_ptr<COpenGLShaderProgram> program, IMaterialRenderer* base,
                                  int32_t baseType, IShaderConstantSetCallBack* callback, int32_t userData);
    ~COpenGLShaderMaterialRenderer() override;

    void onSetMaterial(const Material& material, const Material& lastMaterial, bool resetAllRenderstates,
                       IMaterialRendererServices* services) override;
    void onUnsetMaterial() override;
    bool isTransparent() const override;

    const COpenGLShaderProgram& program() const { return *m_program; }
    // The fixed type whose states and fixed vertex stage this material uses.
    int32_t baseType() const { return m_baseType; }

    // Constants while the material is set (the driver's services forward here).
    virtual void setVertexConstants(const float* data, int32_t startRegister, int32_t count);
    virtual void setPixelConstants(const float* data, int32_t startRegister, int32_t count);
    virtual bool setVertexConstant(const char* name, const float* floats, int32_t count);
    virtual bool setPixelConstant(const char* name, const float* floats, int32_t count);

protected:
    std::shared_ptr<COpenGLShaderProgram> m_program;
    IMaterialRenderer* m_base;
    int32_t m_baseType;
    IShaderConstantSetCallBack* m_callback;
    int32_t m_userData;
};

} // namespace brindle::video
