#pragma once
#include <cstdint>

#include "core/IUnknown.h"
#include "video/Material.h"

namespace kiln::video {

class IVideoDriver;

// Offered by a backend to material renderers while they are set.
class IMaterialRendererServices {
public:
    virtual ~IMaterialRendererServices() = default;
    // Applies the non-shader states of material (only those that differ from lastMaterial unless
    // resetAllRenderstates).
    virtual void setBasicRenderStates(const Material& material, const Material& lastMaterial,
                                      bool resetAllRenderstates) = 0;
    // count is in registers of four floats.
    virtual void setVertexShaderConstant(const float* data, int32_t startRegister, int32_t constantAmount = 1) = 0;
    virtual bool setVertexShaderConstant(const char* name, const float* floats, int32_t count) = 0;
    virtual void setPixelShaderConstant(const float* data, int32_t startRegister, int32_t constantAmount = 1) = 0;
    virtual bool setPixelShaderConstant(const char* name, const float* floats, int32_t count) = 0;
    virtual IVideoDriver* getVideoDriver() = 0;
};

// Sets up the backend for one material type.
class IMaterialRenderer : public IUnknown {
public:
    // Called when a material of this type becomes current.
    virtual void onSetMaterial(const Material& material, const Material& lastMaterial, bool resetAllRenderstates,
                               IMaterialRendererServices* services) {}
    // Called before each draw while set; false skips the draw.
    virtual bool onRender(IMaterialRendererServices* services, int vertexType) { return true; }
    // Called when another material type replaces this one.
    virtual void onUnsetMaterial() {}
    virtual bool isTransparent() const { return false; }
};

// Scripts (and other users of shader materials) set shader constants through this, each time
// the material is set.
class IShaderConstantSetCallBack : public IUnknown {
public:
    virtual void onSetConstants(IMaterialRendererServices* services, int32_t userData) = 0;
};

} // namespace kiln::video
