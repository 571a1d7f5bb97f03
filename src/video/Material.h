#pragma once
#include <cstdint>

#include "video/VideoTypes.h"

namespace kiln::video {

class ITexture;

// Built-in material renderers, registered by the backend in this order. Shader materials get
// the numbers from EMT_COUNT up.
enum MaterialType : int32_t {
    EMT_SOLID = 0,
    EMT_SOLID_2_LAYER,
    EMT_LIGHTMAP,
    EMT_LIGHTMAP_ADD,
    EMT_LIGHTMAP_M2,
    EMT_LIGHTMAP_M4,
    EMT_LIGHTMAP_LIGHTING,
    EMT_LIGHTMAP_LIGHTING_M2,
    EMT_LIGHTMAP_LIGHTING_M4,
    EMT_SPHERE_MAP,
    EMT_REFLECTION_2_LAYER,
    EMT_TRANSPARENT_ADD_COLOR,
    EMT_TRANSPARENT_ALPHA_CHANNEL,
    EMT_TRANSPARENT_VERTEX_ALPHA,
    EMT_TRANSPARENT_REFLECTION_2_LAYER,
    EMT_COUNT
};

// The names addMaterialRenderer gives the built-in types when no name is passed.
inline constexpr const char* materialTypeNames[EMT_COUNT] = {
    "solid",          "solid_2layer",      "lightmap",          "lightmap_add",       "lightmap_m2",
    "lightmap_m4",    "lightmap_light",    "lightmap_light_m2", "lightmap_light_m4",  "sphere_map",
    "reflection_2layer", "trans_add",      "trans_alphach",     "trans_vertex_alpha", "trans_reflection_2layer",
};

// Everything that decides how 3D triangles (and, with useMaterialFor2d, 2D ones) are drawn.
// The defaults are the ones every creator of a material starts from.
struct Material {
    int32_t materialType = EMT_SOLID;
    ArgbColor ambientColor{0xFFFFFFFF};
    ArgbColor diffuseColor{0xFFFFFFFF};
    ArgbColor emissiveColor{0};
    ArgbColor specularColor{0};
    float shininess = 0.f;
    ITexture* texture1 = nullptr; // not grabbed: whoever sets it keeps it alive
    ITexture* texture2 = nullptr;
    bool wireframe = false;
    bool gouraudShading = true;
    bool lighting = true;
    bool zBuffer = true;
    bool zWriteEnable = true;
    bool backfaceCulling = true;
    bool clockwiseCull = false;
    bool bilinearFilter = true;
    bool trilinearFilter = false;
    bool fogEnable = false;
    bool mirrorU = false;
    bool mirrorV = false;

    bool operator==(const Material& o) const {
        return materialType == o.materialType && ambientColor == o.ambientColor && diffuseColor == o.diffuseColor &&
               emissiveColor == o.emissiveColor && specularColor == o.specularColor && shininess == o.shininess &&
               texture1 == o.texture1 && texture2 == o.texture2 && wireframe == o.wireframe &&
               gouraudShading == o.gouraudShading && lighting == o.lighting && zBuffer == o.zBuffer &&
               zWriteEnable == o.zWriteEnable && backfaceCulling == o.backfaceCulling &&
               clockwiseCull == o.clockwiseCull && bilinearFilter == o.bilinearFilter &&
               trilinearFilter == o.trilinearFilter && fogEnable == o.fogEnable && mirrorU == o.mirrorU &&
               mirrorV == o.mirrorV;
    }
    bool operator!=(const Material& o) const { return !(*this == o); }
};

} // namespace kiln::video
