/*
 * Implements the scene manager. It holds references on the driver and the optional file system,
 * caches loaded meshes under lower-cased file names, owns the nodes it creates, and keeps its own
 * reference on the active camera. drawAll sets the camera's view and projection, renders visible
 * light nodes before visible mesh nodes, then resets the world transform. The factories create a
 * manager only when a driver is given.
 */
#include "scene/CSceneManager.h"

#include <algorithm>
#include <cmath>

#include "core/ILogger.h"
#include "device/IBrindleDevice.h"
#include "io/IFileSystem.h"
#include "scene/CAssimpMeshLoader.h"
#include "scene/SceneManagerFactory.h"
#include "video/IVideoDriver.h"

namespace brindle::scene {

using kiln::scene::Line3f;

CSceneManager::CSceneManager(kiln::video::IVideoDriver* driver, kiln::io::IFileSystem* fileSystem)
    : m_driver(driver), m_fileSystem(fileSystem) {
    // The driver is used without a null check; createSceneManager refuses a null driver.
    m_driver->grab();
    if (m_fileSystem)
        m_fileSystem->grab();
}

CSceneManager::~CSceneManager() {
    // Nodes and the camera are released first, while the meshes, file system and driver are still
    // held; the driver is released last.
    clear();
    for (auto& [name, mesh] : m_meshes)
        mesh->drop();
    if (m_fileSystem)
        m_fileSystem->drop();
    m_driver->drop();
}

void CSceneManager::setActiveCameraAspectRatio(float ratio) {
    // Zero, negative, NaN and infinite ratios are ignored.
    if (m_activeCamera && ratio > 0.f && std::isfinite(ratio))
        m_activeCamera->setAspectRatio(ratio);
}

float CSceneManager::screenAspect() const {
    const kiln::Size2i size = m_driver->getScreenSize();
    // Example: 1280 x 720 gives 1.777...; a zero-sized screen falls back to 4/3.
    return size.width > 0 && size.height > 0 ? float(size.width) / float(size.height) : 4.f / 3.f;
}

// The key is lower-cased, so "Room.OBJ" and "room.obj" share one entry. The cache keeps the
// loader's reference, and a cache hit returns before the extension check. Failed loads are not
// cached, so later calls retry and log again.
IAnimatedMesh* CSceneManager::getMesh(const stringc& fileName) {
    const stringc key = kiln::toLower(fileName);
    auto it = m_meshes.find(key);
    if (it != m_meshes.end())
        return it->second;
    if (!isLoadableMeshFile(fileName)) {
        kiln::logText("Could not load mesh, file format seems to be unsupported", fileName.c_str(), kiln::ELL_ERROR);
        return nullptr;
    }
    kiln::io::IReadFile* file = m_fileSystem ? m_fileSystem->createAndOpenFile(fileName) : nullptr;
    if (!file) {
        kiln::logText("Could not load mesh, because file could not be opened", fileName.c_str(), kiln::ELL_ERROR);
        return nullptr;
    }
    IAnimatedMesh* mesh = loadMeshFile(file, m_fileSystem);
    // The reference from createAndOpenFile is released whether or not loading succeeded.
    file->drop();
    if (mesh) {
        m_meshes[key] = mesh;
        kiln::logText("Loaded mesh", fileName.c_str(), kiln::ELL_INFORMATION);
    }
    return mesh;
}

// Keyed by the file's own name. This overload skips the extension check, logs nothing on success,
// and leaves the caller's file reference alone.
IAnimatedMesh* CSceneManager::getMesh(kiln::io::IReadFile* file) {
    if (!file)
        return nullptr;
    const stringc key = kiln::toLower(stringc(file->getFileName()));
    auto it = m_meshes.find(key);
    if (it != m_meshes.end())
        return it->second;
    IAnimatedMesh* mesh = loadMeshFile(file, m_fileSystem);
    if (mesh)
        m_meshes[key] = mesh;
    return mesh;
}

// Releases the cache's reference for the first entry holding this mesh; an uncached mesh is
// ignored.
void CSceneManager::removeMesh(IAnimatedMesh* mesh) {
    for (auto it = m_meshes.begin(); it != m_meshes.end(); ++it)
        if (it->second == mesh) {
            it->second->drop();
            m_meshes.erase(it);
            return;
        }
}

ICameraSceneNode* CSceneManager::addCameraSceneNode(const Vec3f& position, const Vec3f& target, bool makeActive) {
    // The node list owns the creation reference; setActiveCamera adds its own grab. The aspect
    // comes from the screen size at creation time.
    auto* camera = new CCameraSceneNode(this, position, target, screenAspect());
    m_nodes.push_back(camera);
    if (makeActive)
        setActiveCamera(camera);
    return camera;
}

kiln::scene::IAnimatedMeshSceneNode* CSceneManager::addAnimatedMeshSceneNode(IAnimatedMesh* mesh,
                                                                             const Vec3f& position,
                                                                             const Vec3f& rotation,
                                                                             const Vec3f& scale) {
    if (!mesh)
        return nullptr;
    auto* node = new CAnimatedMeshSceneNode(this, mesh);
    node->setPosition(position);
    node->setRotation(rotation);
    node->setScale(scale);
    m_nodes.push_back(node);
    return node;
}

kiln::scene::ILightSceneNode* CSceneManager::addLightSceneNode(const Vec3f& position,
                                                               const kiln::video::FloatColor& color, float radius) {
    auto* light = new CLightSceneNode(this, position, color, radius);
    m_nodes.push_back(light);
    return light;
}

// Grabbing before dropping keeps the camera alive when the current camera is set again.
void CSceneManager::setActiveCamera(ICameraSceneNode* camera) {
    if (camera)
        camera->grab();
    if (m_activeCamera)
        m_activeCamera->drop();
    m_activeCamera = camera;
}

void CSceneManager::drawAll() {
    // Without an active camera nothing is drawn, but the world transform is still reset.
    if (m_activeCamera) {
        m_driver->setTransform(kiln::video::ETS_VIEW, m_activeCamera->getViewMatrix());
        m_driver->setTransform(kiln::video::ETS_PROJECTION, m_activeCamera->getProjectionMatrix());
        // The scene's lights replace whatever lights the driver held.
        m_driver->deleteAllDynamicLights();
        // Lights are rendered first so the driver holds them before any mesh is drawn.
        for (ISceneNode* node : m_nodes)
            if (node->getType() == kiln::scene::ESNT_LIGHT && node->isVisible())
                node->render();
        for (ISceneNode* node : m_nodes)
            if (node->getType() == kiln::scene::ESNT_ANIMATED_MESH && node->isVisible())
                node->render();
    }
    // The world transform is reset to a default-constructed matrix so later driver drawing is not
    // left with the last node's transform.
    m_driver->setTransform(kiln::video::ETS_WORLD, Matrix4());
}

void CSceneManager::clear() {
    setActiveCamera(nullptr);
    std::vector<ISceneNode*> nodes;
    // m_nodes is emptied before any node is dropped, so the loop never walks a list that changes
    // under it.
    nodes.swap(m_nodes);
    for (ISceneNode* node : nodes) {
        // A node kept alive by someone else must not reach back into this manager.
        if (auto* link = dynamic_cast<CSceneNodeLink*>(node))
            link->detach();
        node->drop();
    }
}

void CSceneManager::removeNode(ISceneNode* node) {
    auto it = std::find(m_nodes.begin(), m_nodes.end(), node);
    // A node this manager does not hold is ignored.
    if (it == m_nodes.end())
        return;
    m_nodes.erase(it);
    if (node == m_activeCamera)
        setActiveCamera(nullptr);
    if (auto* link = dynamic_cast<CSceneNodeLink*>(node))
        link->detach();
    node->drop();
}

// Builds a ray from the camera's position to the point under a screen pixel on the far plane.
// Example: on an 800 x 600 screen, pixel (400, 300) gives nx = 0, ny = 0; pixel (0, 0) gives nx =
// -1, ny = 1, because screen rows grow downward.
Line3f CSceneManager::getRayFromScreenCoordinates(const kiln::Pos2i& position, ICameraSceneNode* camera) {
    if (!camera)
        camera = m_activeCamera;
    if (!camera)
        return {};
    const kiln::Size2i screen = m_driver->getScreenSize();
    if (screen.width <= 0 || screen.height <= 0)
        return {};
    // Back from normalised device coordinates on the far plane (depth 1 in the scene's
    // projections) through the inverse of view times projection.
    const float nx = 2.f * float(position.x) / float(screen.width) - 1.f;
    const float ny = 1.f - 2.f * float(position.y) / float(screen.height);
    Matrix4 inverse;
    // A singular matrix falls back to the camera's ray toward its target.
    if (!(camera->getViewMatrix() * camera->getProjectionMatrix()).getInverse(inverse))
        return {camera->getPosition(), camera->getTarget()};
    const float* m = inverse.m;
    // The point (nx, ny, 1, 1) is multiplied as a row vector by the inverse, then divided by w.
    const float x = nx * m[0] + ny * m[4] + m[8] + m[12];
    const float y = nx * m[1] + ny * m[5] + m[9] + m[13];
    const float z = nx * m[2] + ny * m[6] + m[10] + m[14];
    const float w = nx * m[3] + ny * m[7] + m[11] + m[15];
    if (w == 0.f || !std::isfinite(w))
        return {camera->getPosition(), camera->getTarget()};
    return {camera->getPosition(), Vec3f(x / w, y / w, z / w)};
}

} // namespace brindle::scene

namespace brindle::scene {

// A null driver yields null; a null file system is allowed, but then getMesh by name cannot open
// files.
kiln::scene::ISceneManager* createSceneManager(kiln::video::IVideoDriver* driver, kiln::io::IFileSystem* fileSystem) {
    return driver ? new CSceneManager(driver, fileSystem) : nullptr;
}

kiln::scene::ISceneManager* createSceneManager(kiln::IBrindleDevice& device) {
    return createSceneManager(static_cast<kiln::video::IVideoDriver*>(device.getVideoDriver()),
                              device.getFileSystem());
}

} // namespace brindle::scene
