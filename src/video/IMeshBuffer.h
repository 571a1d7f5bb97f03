#pragma once
#include <cstdint>

#include "core/IUnknown.h"
#include "video/Material.h"

namespace kiln::scene {

// Vertices and 16-bit indices of one material; the 3D scene implements it, the driver draws it.
class IMeshBuffer : public IUnknown {
public:
    enum VertexType : int { STANDARD = 0, TWO_TCOORDS = 1 };
    virtual video::Material& getMaterial() = 0;
    virtual const video::Material& getMaterial() const = 0;
    virtual int getVertexType() const = 0;
    // video::Vertex for STANDARD, video::Vertex2T for TWO_TCOORDS.
    virtual const void* getVertices() const = 0;
    virtual int32_t getVertexCount() const = 0;
    virtual const uint16_t* getIndices() const = 0;
    virtual int32_t getIndexCount() const = 0;
};

} // namespace kiln::scene
