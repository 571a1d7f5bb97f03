#pragma once
#include <map>
#include <vector>

#include "scene/CSceneNodes.h"
#include "scene/ISceneManager.h"

namespace brindle::scene {

using kiln::stringc;
using kiln::scene::IAnimatedMesh;
using kiln::scene::ICameraSceneNode;
using kiln::scene::ISceneNode;

// A flat list of nodes (no hierarchy, no animators): cameras, mesh nodes and lights, drawn in
// the order lights first, then meshes in creation order.
class CSceneManager : public kiln::scene::ISceneManager {
public:
    // Grabs driver and file system (the latter may be null: meshes then only load from open files).
    CSceneManager(kiln::video::IVideoDriver* driver, kiln::io::IFileSystem* fileSystem);
    ~CSceneManager() override;

    // IEventReceiver / IDeviceSceneManager
    bool OnEvent(const kiln::event::SEvent&) override { return false; }
    void setActiveCameraAspectRatio(float ratio) override;

    IAnimatedMesh* getMesh(const stringc& fileName) override;
    IAnimatedMesh* getMesh(kiln::io::IReadFile* file) override;
    int32_t getMeshCount() const override { return int32_t(m_meshes.size()); }
    void removeMesh(IAnimatedMesh* mesh) override;

    ICameraSceneNode* addCameraSceneNode(const Vec3f& position, const Vec3f& target, bool makeActive) override;
    kiln::scene::IAnimatedMeshSceneNode* addAnimatedMeshSceneNode(IAnimatedMesh* mesh, const Vec3f& position,
                                                                  const Vec3f& rotation,
                                                                  const Vec3f& scale) override;
    kiln::scene::ILightSceneNode* addLightSceneNode(const Vec3f& position, const kiln::video::FloatColor& color,
                                                    float radius) override;
    ICameraSceneNode* getActiveCamera() const override { return m_activeCamera; }
    void setActiveCamera(ICameraSceneNode* camera) override;
    void drawAll() override;
    void clear() override;
    int32_t getSceneNodeCount() const override { return int32_t(m_nodes.size()); }
    kiln::scene::Line3f getRayFromScreenCoordinates(const kiln::Pos2i& position, ICameraSceneNode* camera) override;
    kiln::video::IVideoDriver* getVideoDriver() const override { return m_driver; }
    kiln::io::IFileSystem* getFileSystem() const override { return m_fileSystem; }

    // Called by a node's remove(): forgets and drops it.
    void removeNode(ISceneNode* node);

private:
    float screenAspect() const;

    kiln::video::IVideoDriver* m_driver;
    kiln::io::IFileSystem* m_fileSystem;
    std::vector<ISceneNode*> m_nodes; // one reference each
    ICameraSceneNode* m_activeCamera = nullptr; // grabbed while active
    std::map<stringc, IAnimatedMesh*> m_meshes; // lower-cased name -> one reference
};

} // namespace brindle::scene

namespace brindle::scene {

template <class T>
void CSceneNodeBase<T>::remove() {
    if (m_manager)
        m_manager->removeNode(this);
}

} // namespace brindle::scene
