/*
 * Implements the out-of-line parts of the three node kinds: camera matrices, the mesh node's
 * material copy and drawing, and the light's setup and hand-off to the driver. Every render() here
 * reaches the driver through the node's manager link and returns at once when that link is null,
 * so a detached node draws nothing. The mesh node holds a reference on its mesh from construction
 * to destruction and draws only frame 0, pairing each buffer with the material copied for it. The
 * light node picks point or directional once, from the radius, and copies its position into the
 * light data on each render.
 */
#include "scene/CSceneNodes.h"

#include <cmath>

#include "scene/CSceneManager.h"
#include "video/IVideoDriver.h"

namespace brindle::scene {

using kiln::video::DynamicLight;
using kiln::video::FloatColor;
using kiln::video::Material;

// ----------------------------------------------------------------------------------- camera

CCameraSceneNode::CCameraSceneNode(CSceneManager* manager, const Vec3f& position, const Vec3f& target, float aspect)
    : CSceneNodeBase(manager), m_target(target), m_aspect(aspect) {
    // m_position is a member of the base class, so it is set in the body; a constructor's
    // initializer list cannot name base members.
    m_position = position;
}

Matrix4 CCameraSceneNode::getViewMatrix() const {
    // An up vector along the line of sight leaves the view without a sideways axis; nudge it
    // so the matrix stays usable.
    const Vec3f dir = (m_target - m_position).normalized();
    Vec3f up = m_up.normalized();
    // Both vectors are unit length, so the dot product is ±1 exactly when they are parallel.
    // Example: position (0,0,0), target (0,10,0), up (0,1,0) gives dir·up = 1, so up becomes
    // (0.5,1,0), which is no longer parallel to dir.
    if (std::fabs(std::fabs(dir.dot(up)) - 1.f) < 1e-6f)
        up.x += 0.5f;
    Matrix4 view;
    view.buildCameraLookAtMatrixLH(m_position, m_target, up);
    return view;
}

Matrix4 CCameraSceneNode::getProjectionMatrix() const {
    Matrix4 projection;
    // m_fov is in radians and m_aspect is width over height. Both are whatever the constructor or
    // the setters last stored.
    projection.buildProjectionMatrixPerspectiveFovLH(m_fov, m_aspect, m_near, m_far);
    return projection;
}

// --------------------------------------------------------------------------- animated mesh

CAnimatedMeshSceneNode::CAnimatedMeshSceneNode(CSceneManager* manager, kiln::scene::IAnimatedMesh* mesh)
    : CSceneNodeBase(manager), m_mesh(mesh) {
    m_mesh->grab();
    // The materials are copies, so changing a texture or type on the node leaves the mesh's own
    // buffers alone. If frame 0 is null the list stays empty, and the node then reports zero
    // materials and draws nothing.
    if (kiln::scene::IMesh* frame = m_mesh->getMesh(0))
        for (int32_t i = 0; i < frame->getMeshBufferCount(); ++i)
            m_materials.push_back(frame->getMeshBuffer(i)->getMaterial());
}

CAnimatedMeshSceneNode::~CAnimatedMeshSceneNode() {
    // This balances the grab in the constructor, so the mesh stays alive as long as the node does,
    // whatever else drops it.
    m_mesh->drop();
}

Material& CAnimatedMeshSceneNode::getMaterial(int32_t index) {
    // An index outside the copied list falls back to the base's scratch material. That material is
    // reset on every call, so writes through it never reach drawing.
    if (index >= 0 && index < int32_t(m_materials.size()))
        return m_materials[size_t(index)];
    return CSceneNodeBase::getMaterial(index);
}

void CAnimatedMeshSceneNode::setMaterialTexture(int32_t layer, kiln::video::ITexture* texture) {
    // Only layers 0 and 1 map to texture1 and texture2; any other layer is ignored.
    if (layer != 0 && layer != 1)
        return;
    for (Material& m : m_materials)
        (layer == 0 ? m.texture1 : m.texture2) = texture;
}

void CAnimatedMeshSceneNode::setMaterialType(int32_t type) {
    for (Material& m : m_materials)
        m.materialType = type;
}

void CAnimatedMeshSceneNode::render() {
    kiln::video::IVideoDriver* driver = m_manager ? m_manager->getVideoDriver() : nullptr;
    kiln::scene::IMesh* frame = m_mesh->getMesh(0);
    if (!driver || !frame)
        return;
    // One world transform serves every buffer of the frame.
    driver->setTransform(kiln::video::ETS_WORLD, getAbsoluteTransformation());
    // Taking the smaller count keeps the material index in range if frame 0 now has more buffers
    // than when the materials were copied.
    const int32_t count = std::min<int32_t>(frame->getMeshBufferCount(), int32_t(m_materials.size()));
    for (int32_t i = 0; i < count; ++i) {
        driver->setMaterial(m_materials[size_t(i)]);
        driver->drawMeshBuffer(frame->getMeshBuffer(i));
    }
}

// ------------------------------------------------------------------------------------ light

CLightSceneNode::CLightSceneNode(CSceneManager* manager, const Vec3f& position, const FloatColor& color,
                                 float radius)
    : CSceneNodeBase(manager) {
    m_position = position;
    m_light.diffuseColor = color;
    // Example: position (0,10,0) with radius 0 gives a directional light at (0,1,0) with radius 1.
    // A positive radius keeps the position as given.
    if (radius <= 0.f) {
        // No reach means no place: the light shines from everywhere along the position's
        // direction.
        m_light.type = DynamicLight::DIRECTIONAL;
        m_light.radius = 1.f;
        m_position = position.normalized();
    } else {
        m_light.type = DynamicLight::POINT;
        m_light.radius = radius;
    }
}

void CLightSceneNode::render() {
    kiln::video::IVideoDriver* driver = m_manager ? m_manager->getVideoDriver() : nullptr;
    if (!driver)
        return;
    // The position is copied on every render, so a setPosition after construction takes effect.
    // The direction is derived from the same normalised position for both light types.
    m_light.position = m_position;
    m_light.direction = m_position.normalized();
    driver->addDynamicLight(m_light);
}

} // namespace brindle::scene
