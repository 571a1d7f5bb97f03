#pragma once
#include "scene/ISceneNode.h"

namespace kiln::scene {

// A left-handed perspective camera: it looks from its position at its target (+z into the
// screen), field of view in radians, aspect ratio width / height.
class ICameraSceneNode : public ISceneNode {
public:
    virtual const Vec3f& getTarget() const = 0;
    virtual void setTarget(const Vec3f& target) = 0;
    virtual const Vec3f& getUpVector() const = 0;
    virtual void setUpVector(const Vec3f& up) = 0;
    virtual float getFOV() const = 0;
    virtual void setFOV(float radians) = 0;
    virtual float getNearValue() const = 0;
    virtual void setNearValue(float distance) = 0;
    virtual float getFarValue() const = 0;
    virtual void setFarValue(float distance) = 0;
    virtual float getAspectRatio() const = 0;
    virtual void setAspectRatio(float widthOverHeight) = 0;

    virtual Matrix4 getViewMatrix() const = 0;
    virtual Matrix4 getProjectionMatrix() const = 0;
};

} // namespace kiln::scene
