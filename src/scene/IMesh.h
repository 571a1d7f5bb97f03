#pragma once
// Static geometry: a list of mesh buffers (one per material), and the animated mesh that holds
// one such mesh per frame. Loaded meshes are cached by the scene manager.
#include <cstdint>

#include "core/IUnknown.h"
#include "video/IMeshBuffer.h"
#include "video/VideoTypes.h"

namespace kiln::scene {

class IMesh : public IUnknown {
public:
    virtual int32_t getMeshBufferCount() const = 0;
    // Null for an index out of range.
    virtual IMeshBuffer* getMeshBuffer(int32_t index) const = 0;
    virtual const video::Box3f& getBoundingBox() const = 0;
};

class IAnimatedMesh : public IUnknown {
public:
    // At least 1 for a loaded mesh.
    virtual int32_t getFrameCount() const = 0;
    // The mesh of that frame (clamped into range); not grabbed.
    virtual IMesh* getMesh(int32_t frame = 0) = 0;
};

} // namespace kiln::scene
