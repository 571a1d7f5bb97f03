#pragma once
// Base of everything the scene manager draws: a transform (position, rotation in degrees,
// scale) and the materials the node draws with. Nodes are owned by the scene manager; the
// pointers it hands out carry no reference (grab one to keep a node past clear()).
#include <cstdint>

#include "core/IUnknown.h"
#include "video/Material.h"
#include "video/VideoTypes.h"

namespace kiln::video {
class ITexture;
}

namespace kiln::scene {

using video::Matrix4;
using video::Vec3f;

// A segment in world space, e.g. the picking ray of a camera.
struct Line3f {
    Vec3f start;
    Vec3f end;
};

enum ESceneNodeType : int {
    ESNT_CAMERA = 0,
    ESNT_ANIMATED_MESH = 1,
    ESNT_LIGHT = 2,
};

class ISceneManager;

class ISceneNode : public IUnknown {
public:
    virtual ESceneNodeType getType() const = 0;

    virtual const Vec3f& getPosition() const = 0;
    virtual void setPosition(const Vec3f& position) = 0;
    // Degrees about X, then Y, then Z.
    virtual const Vec3f& getRotation() const = 0;
    virtual void setRotation(const Vec3f& degrees) = 0;
    virtual const Vec3f& getScale() const = 0;
    virtual void setScale(const Vec3f& scale) = 0;
    // Scale, then rotation, then translation.
    virtual Matrix4 getAbsoluteTransformation() const = 0;

    virtual bool isVisible() const = 0;
    virtual void setVisible(bool visible) = 0;

    // Materials the node draws with (none for cameras and lights).
    virtual int32_t getMaterialCount() const = 0;
    // index must be below getMaterialCount().
    virtual video::Material& getMaterial(int32_t index) = 0;
    // Sets texture layer 0 (texture1) or 1 (texture2) of every material.
    virtual void setMaterialTexture(int32_t layer, video::ITexture* texture) = 0;
    virtual void setMaterialType(int32_t type) = 0;

    // Draws the node with the driver's current view and projection.
    virtual void render() = 0;
    // Takes the node out of its scene manager (which drops its reference).
    virtual void remove() = 0;
};

} // namespace kiln::scene
