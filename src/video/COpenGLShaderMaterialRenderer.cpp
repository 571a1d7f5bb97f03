/*
 * Wraps a shared shader program as a material renderer. It holds references on the base renderer
 * and the constant callback for its lifetime, and passes render states and transparency to the
 * base. After the base has set its states, the callback sets constants through the services.
 * Register constants go straight to the program, while named constants are not supported here and
 * report false.
 */
#include "video/COpenGLShaderMaterialRenderer.h"

namespace brindle::video {

COpenGLShaderMaterialRenderer::COpenGLShaderMaterialRenderer(std::shared_ptr<COpenGLShaderProgram> program,
                                                             IMaterialRenderer* base, int32_t baseType,
                                                             IShaderConstantSetCallBack* callback, int32_t userData)
    : m_program(std::move(program)), m_base(base), m_baseType(baseType), m_callback(callback), m_userData(userData) {
    // Grabbed here and dropped in the destructor, so both stay alive as long as this renderer
    // does, even after their creator drops them.
    if (m_base)
        m_base->grab();
    if (m_callback)
        m_callback->grab();
}

COpenGLShaderMaterialRenderer::~COpenGLShaderMaterialRenderer() {
    if (m_callback)
        m_callback->drop();
    if (m_base)
        m_base->drop();
}

void COpenGLShaderMaterialRenderer::onSetMaterial(const Material& material, const Material& lastMaterial,
                                                  bool resetAllRenderstates, IMaterialRendererServices* services) {
    // The base sets its states first, so the callback runs with them already in place.
    if (m_base)
        m_base->onSetMaterial(material, lastMaterial, resetAllRenderstates, services);
    if (m_callback)
        m_callback->onSetConstants(services, m_userData);
}

void COpenGLShaderMaterialRenderer::onUnsetMaterial() {
    if (m_base)
        m_base->onUnsetMaterial();
}

// With no base renderer the material counts as opaque.
bool COpenGLShaderMaterialRenderer::isTransparent() const { return m_base && m_base->isTransparent(); }

void COpenGLShaderMaterialRenderer::setVertexConstants(const float* data, int32_t startRegister, int32_t count) {
    m_program->setRegisters(false, data, startRegister, count);
}

void COpenGLShaderMaterialRenderer::setPixelConstants(const float* data, int32_t startRegister, int32_t count) {
    m_program->setRegisters(true, data, startRegister, count);
}

// Assembly programs have no names for their constants.
bool COpenGLShaderMaterialRenderer::setVertexConstant(const char*, const float*, int32_t) { return false; }
bool COpenGLShaderMaterialRenderer::setPixelConstant(const char*, const float*, int32_t) { return false; }

} // namespace brindle::video
