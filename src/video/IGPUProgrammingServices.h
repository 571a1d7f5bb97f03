/*
 * Interface a video driver offers for creating shader materials from HLSL, assembly or Cg
 * programs, given as strings, open files or file names. Every creating call returns a new material
 * type number, or -1 on failure. They all share an optional IShaderConstantSetCallBack, whose
 * onSetConstants receives the services and an int32 user value each time the material is set. Each
 * also takes a base material type that defaults to EMT_SOLID and an int32 userData.
 * setBumpEnvironment alone has a default body that does nothing, so a backend without that support
 * need not override it.
 */
#pragma once
#include <cstdint>

#include "video/Material.h"

namespace kiln::io {
class IReadFile;
}

namespace kiln::video {

class IShaderConstantSetCallBack;

// Creates shader materials; every call returns the new material type number or -1.
class IGPUProgrammingServices {
public:
    // The virtual destructor lets a driver be destroyed through this interface pointer and still
    // run its own destructor.
    virtual ~IGPUProgrammingServices() = default;

    // High-level programs (HLSL source). A null program is left out.
    virtual int32_t addHighLevelShaderMaterial(const char* vertexShaderProgram, const char* vertexShaderEntryPointName,
                                               int vsCompileTarget, const char* pixelShaderProgram,
                                               const char* pixelShaderEntryPointName, int psCompileTarget,
                                               IShaderConstantSetCallBack* callback = nullptr,
                                               int32_t baseMaterial = EMT_SOLID, int32_t userData = 0) = 0;
    // Same as the string form, but each program is read from an already opened file. A null file
    // takes the place of a null program.
    virtual int32_t addHighLevelShaderMaterialFromFiles(io::IReadFile* vertexShaderProgram,
                                                        const char* vertexShaderEntryPointName, int vsCompileTarget,
                                                        io::IReadFile* pixelShaderProgram,
                                                        const char* pixelShaderEntryPointName, int psCompileTarget,
                                                        IShaderConstantSetCallBack* callback = nullptr,
                                                        int32_t baseMaterial = EMT_SOLID, int32_t userData = 0) = 0;
    // Same again, with each program named by its file name.
    virtual int32_t addHighLevelShaderMaterialFromFiles(const char* vertexShaderProgramFileName,
                                                        const char* vertexShaderEntryPointName, int vsCompileTarget,
                                                        const char* pixelShaderProgramFileName,
                                                        const char* pixelShaderEntryPointName, int psCompileTarget,
                                                        IShaderConstantSetCallBack* callback = nullptr,
                                                        int32_t baseMaterial = EMT_SOLID, int32_t userData = 0) = 0;
    // Assembly programs.
    virtual int32_t addShaderMaterial(const char* vertexShaderProgram, const char* pixelShaderProgram,
                                      IShaderConstantSetCallBack* callback = nullptr,
                                      int32_t baseMaterial = EMT_SOLID, int32_t userData = 0) = 0;
    // The assembly forms take no entry point or compile target, only the two program texts and the
    // shared callback, base material and user value.
    virtual int32_t addShaderMaterialFromFiles(const char* vertexShaderProgramFileName,
                                               const char* pixelShaderProgramFileName,
                                               IShaderConstantSetCallBack* callback = nullptr,
                                               int32_t baseMaterial = EMT_SOLID, int32_t userData = 0) = 0;
    // The file overload of the assembly form.
    virtual int32_t addShaderMaterialFromFiles(io::IReadFile* vertexShaderProgram, io::IReadFile* pixelShaderProgram,
                                               IShaderConstantSetCallBack* callback = nullptr,
                                               int32_t baseMaterial = EMT_SOLID, int32_t userData = 0) = 0;
    // The bump matrix of a texture stage (0..7) and its luminance scale and offset, read by the
    // texbem, texbeml and bem instructions of assembly programs (as Direct3D 9's texture stage
    // states). They hold for every draw after the call; all start at 0.
    virtual void setBumpEnvironment(int32_t stage, float m00, float m01, float m10, float m11,
                                    float luminanceScale, float luminanceOffset) {}
    // Cg programs.
    virtual int32_t addCgShaderMaterial(const char* vertexShaderProgram, const char* vertexShaderEntryPointName,
                                        const char* pixelShaderProgram, const char* pixelShaderEntryPointName,
                                        IShaderConstantSetCallBack* callback = nullptr,
                                        int32_t baseMaterial = EMT_SOLID, int32_t userData = 0) = 0;
    // The Cg forms, unlike the HLSL ones, take entry point names but no compile targets.
    virtual int32_t addCgShaderMaterialFromFiles(io::IReadFile* vertexShaderProgram,
                                                 const char* vertexShaderEntryPointName,
                                                 io::IReadFile* pixelShaderProgram,
                                                 const char* pixelShaderEntryPointName,
                                                 IShaderConstantSetCallBack* callback = nullptr,
                                                 int32_t baseMaterial = EMT_SOLID, int32_t userData = 0) = 0;
    virtual int32_t addCgShaderMaterialFromFiles(const char* vertexShaderProgramFileName,
                                                 const char* vertexShaderEntryPointName,
                                                 const char* pixelShaderProgramFileName,
                                                 const char* pixelShaderEntryPointName,
                                                 IShaderConstantSetCallBack* callback = nullptr,
                                                 int32_t baseMaterial = EMT_SOLID, int32_t userData = 0) = 0;
};

} // namespace kiln::video
