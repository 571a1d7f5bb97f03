#pragma once
// The 3D scene: a camera, animated mesh nodes and lights, drawn by drawAll() with the active
// camera. The device only knows the IDeviceSceneManager facet; callers static_cast it to this.
#include "core/Math2D.h"
#include "core/Strings.h"
#include "device/DeviceServices.h"
#include "scene/IAnimatedMeshSceneNode.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ILightSceneNode.h"
#include "scene/IMesh.h"
#include "scene/ISceneNode.h"
#include "video/VideoTypes.h"

namespace kiln::io {
class IFileSystem;
class IReadFile;
} // namespace kiln::io
namespace kiln::video {
class IVideoDriver;
}

namespace kiln::scene {

class ISceneManager : public IDeviceSceneManager {
public:
    // Loads a mesh file (X, 3DS, MS3D, MD2, OBJ, BSP) through the file system, or returns the
    // cached one (cache key: the lower-cased name). Null, with a log line, when it cannot be
    // loaded. The cache keeps the reference; the caller gets none.
    virtual IAnimatedMesh* getMesh(const stringc& fileName) = 0;
    // The same from an open file, cached under its file name.
    virtual IAnimatedMesh* getMesh(io::IReadFile* file) = 0;
    virtual int32_t getMeshCount() const = 0;
    virtual void removeMesh(IAnimatedMesh* mesh) = 0;

    // New nodes belong to the scene manager; the returned pointers carry no reference.
    // A new camera becomes the active camera when makeActive is set.
    virtual ICameraSceneNode* addCameraSceneNode(const Vec3f& position = Vec3f(0, 0, 0),
                                                 const Vec3f& target = Vec3f(0, 0, 100), bool makeActive = true) = 0;
    // Null when mesh is null.
    virtual IAnimatedMeshSceneNode* addAnimatedMeshSceneNode(IAnimatedMesh* mesh,
                                                             const Vec3f& position = Vec3f(0, 0, 0),
                                                             const Vec3f& rotation = Vec3f(0, 0, 0),
                                                             const Vec3f& scale = Vec3f(1, 1, 1)) = 0;
    // A point light of that radius; a radius <= 0 makes a directional light shining along the
    // normalised position (the radius becomes 1).
    virtual ILightSceneNode* addLightSceneNode(const Vec3f& position = Vec3f(0, 0, 0),
                                               const video::FloatColor& color = video::FloatColor(1, 1, 1, 1),
                                               float radius = 100.f) = 0;

    virtual ICameraSceneNode* getActiveCamera() const = 0;
    // Null is allowed (nothing 3D is drawn then).
    virtual void setActiveCamera(ICameraSceneNode* camera) = 0;

    // Draws every visible node with the active camera's view and projection, lit by the light
    // nodes; afterwards the driver's world transform is the identity.
    virtual void drawAll() = 0;
    // Removes every node, including cameras; the mesh cache stays.
    virtual void clear() = 0;
    virtual int32_t getSceneNodeCount() const = 0;

    // The picking ray through a point of the screen (driver screen pixels): from the camera's
    // position to the far plane. With no camera given, the active one; a zero line when none.
    virtual Line3f getRayFromScreenCoordinates(const Pos2i& position, ICameraSceneNode* camera = nullptr) = 0;

    virtual video::IVideoDriver* getVideoDriver() const = 0;
    virtual io::IFileSystem* getFileSystem() const = 0;
};

} // namespace kiln::scene
