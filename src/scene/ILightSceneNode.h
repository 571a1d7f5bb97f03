#pragma once
#include "scene/ISceneNode.h"

namespace kiln::scene {

// A dynamic light. A point light lights within its radius from the node's position; a
// directional light shines along its direction from everywhere.
class ILightSceneNode : public ISceneNode {
public:
    // The light as handed to the driver when the scene is drawn (position and direction are
    // refreshed from the node then).
    virtual video::DynamicLight& getLightData() = 0;
    virtual const video::DynamicLight& getLightData() const = 0;
};

} // namespace kiln::scene
