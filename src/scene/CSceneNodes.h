/*
 * Declares the node kinds the scene manager creates. CSceneNodeLink holds the back pointer to the
 * manager. CSceneNodeBase<T> combines that link with one node interface and supplies transform,
 * visibility, and no-op material and render defaults. The camera, mesh and light classes override
 * only what differs for them. remove() is defined next to CSceneManager and forwards to its
 * removeNode(), so after detach() it does nothing.
 */
#pragma once
// The scene's node kinds. Each node keeps a plain pointer to its scene manager, which owns it.
#include <vector>

#include "scene/IAnimatedMeshSceneNode.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ILightSceneNode.h"

namespace kiln::video {
class IVideoDriver;
}

namespace brindle::scene {

using kiln::scene::ESceneNodeType;
using kiln::scene::Matrix4;
using kiln::scene::Vec3f;

// Only a forward declaration is possible here, because CSceneManager.h includes this header. That
// is also why remove() is defined in CSceneManager.h, where the full type is known.
class CSceneManager;

// The link from a node back to the scene manager that owns it; cut when the manager lets go
// of the node, so a node someone still holds never reaches a dead manager.
class CSceneNodeLink {
public:
    explicit CSceneNodeLink(CSceneManager* manager) : m_manager(manager) {}
    virtual ~CSceneNodeLink() = default;
    // After this call, m_manager is null: render() returns early and remove() no longer reaches
    // any manager.
    void detach() { m_manager = nullptr; }

protected:
    CSceneManager* m_manager;
};

// Transform, visibility and removal, shared by every node kind. T is the node's interface.
template <class T>
class CSceneNodeBase : public T, public CSceneNodeLink {
public:
    explicit CSceneNodeBase(CSceneManager* manager) : CSceneNodeLink(manager) {}

    const Vec3f& getPosition() const override { return m_position; }
    void setPosition(const Vec3f& position) override { m_position = position; }
    const Vec3f& getRotation() const override { return m_rotation; }
    void setRotation(const Vec3f& degrees) override { m_rotation = degrees; }
    const Vec3f& getScale() const override { return m_scale; }
    void setScale(const Vec3f& scale) override { m_scale = scale; }
    // The factors are multiplied in the order the interface documents. Example: scale (2,2,2), no
    // rotation, position (10,0,0) maps the point (1,0,0) to (12,0,0).
    Matrix4 getAbsoluteTransformation() const override {
        Matrix4 scale;
        scale.setScale(m_scale);
        Matrix4 rotation;
        rotation.setRotationDegrees(m_rotation);
        Matrix4 translation;
        translation.setTranslation(m_position);
        return scale * rotation * translation;
    }
    bool isVisible() const override { return m_visible; }
    void setVisible(bool visible) override { m_visible = visible; }
    // Zero is the count for cameras and lights; the mesh node overrides it.
    int32_t getMaterialCount() const override { return 0; }
    kiln::video::Material& getMaterial(int32_t) override {
        // Being a static local in a template member, there is one scratch material per
        // instantiation of T, shared by all nodes of that kind. It is reset on each call, so an
        // earlier write never shows through, and a returned reference only lasts until the next
        // call.
        static kiln::video::Material scratch;
        scratch = kiln::video::Material();
        return scratch;
    }
    void setMaterialTexture(int32_t, kiln::video::ITexture*) override {}
    void setMaterialType(int32_t) override {}
    void render() override {}
    void remove() override;

protected:
    Vec3f m_position;
    Vec3f m_rotation;
    // A scale of 1 on each axis keeps a fresh node from being collapsed to a point by its
    // transform.
    Vec3f m_scale{1, 1, 1};
    bool m_visible = true;
};

class CCameraSceneNode : public CSceneNodeBase<kiln::scene::ICameraSceneNode> {
public:
    CCameraSceneNode(CSceneManager* manager, const Vec3f& position, const Vec3f& target, float aspect);

    ESceneNodeType getType() const override { return kiln::scene::ESNT_CAMERA; }
    const Vec3f& getTarget() const override { return m_target; }
    void setTarget(const Vec3f& target) override { m_target = target; }
    const Vec3f& getUpVector() const override { return m_up; }
    void setUpVector(const Vec3f& up) override { m_up = up; }
    float getFOV() const override { return m_fov; }
    void setFOV(float radians) override { m_fov = radians; }
    float getNearValue() const override { return m_near; }
    void setNearValue(float distance) override { m_near = distance; }
    float getFarValue() const override { return m_far; }
    void setFarValue(float distance) override { m_far = distance; }
    float getAspectRatio() const override { return m_aspect; }
    void setAspectRatio(float widthOverHeight) override { m_aspect = widthOverHeight; }
    Matrix4 getViewMatrix() const override;
    Matrix4 getProjectionMatrix() const override;

private:
    Vec3f m_target;
    Vec3f m_up{0, 1, 0};
    // π/2.5 radians is 72 degrees.
    float m_fov = 3.14159265358979f / 2.5f;
    float m_near = 1.f;
    float m_far = 3000.f;
    // This default is never seen, because the constructor always initialises m_aspect from its
    // argument.
    float m_aspect = 4.f / 3.f;
};

class CAnimatedMeshSceneNode : public CSceneNodeBase<kiln::scene::IAnimatedMeshSceneNode> {
public:
    // Grabs mesh and copies the materials of its first frame.
    CAnimatedMeshSceneNode(CSceneManager* manager, kiln::scene::IAnimatedMesh* mesh);
    ~CAnimatedMeshSceneNode() override;

    ESceneNodeType getType() const override { return kiln::scene::ESNT_ANIMATED_MESH; }
    kiln::scene::IAnimatedMesh* getMesh() const override { return m_mesh; }
    int32_t getMaterialCount() const override { return int32_t(m_materials.size()); }
    kiln::video::Material& getMaterial(int32_t index) override;
    void setMaterialTexture(int32_t layer, kiln::video::ITexture* texture) override;
    void setMaterialType(int32_t type) override;
    void render() override;

private:
    // Holds one reference, taken in the constructor and dropped in the destructor.
    kiln::scene::IAnimatedMesh* m_mesh;
    // Holds one material per mesh buffer of frame 0, in buffer order, copied at construction.
    std::vector<kiln::video::Material> m_materials;
};

class CLightSceneNode : public CSceneNodeBase<kiln::scene::ILightSceneNode> {
public:
    CLightSceneNode(CSceneManager* manager, const Vec3f& position, const kiln::video::FloatColor& color,
                    float radius);

    ESceneNodeType getType() const override { return kiln::scene::ESNT_LIGHT; }
    // Callers may change colour, radius or type through this reference. Position and direction are
    // overwritten on the next render().
    kiln::video::DynamicLight& getLightData() override { return m_light; }
    const kiln::video::DynamicLight& getLightData() const override { return m_light; }
    // Brings position and direction up to date with the node and hands the light to the driver.
    void render() override;

private:
    kiln::video::DynamicLight m_light;
};

} // namespace brindle::scene
