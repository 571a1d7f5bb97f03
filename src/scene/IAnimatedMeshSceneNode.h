#pragma once
#include "scene/IMesh.h"
#include "scene/ISceneNode.h"

namespace kiln::scene {

// Draws frame 0 of an animated mesh with a copy of its materials (so textures set on the node
// leave the cached mesh alone).
class IAnimatedMeshSceneNode : public ISceneNode {
public:
    virtual IAnimatedMesh* getMesh() const = 0;
};

} // namespace kiln::scene
