/*
 * Keeps the 3D state of the `video` table in file-local statics: the real scene manager and driver
 * taken at attach, one camera and the nodes scripts created, each grabbed once here so detach can
 * remove and drop them. Handles are indexes into the node list, returned by the creators and
 * passed back as the first argument of the node setters. Before attach or after detach no call has
 * an effect beyond the creators pushing -1. renderMesh draws outside the scene graph with the
 * material rememberMaterial stored last.
 */
#include "script/CLuaVideoScene.h"

#include <string>
#include <vector>

#include "scene/ISceneManager.h"
#include "script/CLuaVideoLibrary.h"
#include "script/LuaPositionalArgs.h"
#include "video/IVideoDriver.h"

namespace kiln::lua::scenelib {

namespace {

scene::ISceneManager* s_scene = nullptr;
video::IVideoDriver* s_driver = nullptr;
scene::ICameraSceneNode* s_camera = nullptr;         // one reference held here
std::vector<scene::ISceneNode*> s_nodes;              // one reference each
// Reset to a default material on each attach and copied, not changed, by each renderMesh call.
video::Material s_material;

using args::numberAt;
using args::stringAt;

// Reads three consecutive arguments from first, all with the same fallback; for example first = 3
// reads arguments 3, 4 and 5.
video::Vec3f vecAt(lua_State* L, int top, int first, float fallback) {
    return video::Vec3f(numberAt(L, top, first, fallback), numberAt(L, top, first + 1, fallback),
                        numberAt(L, top, first + 2, fallback));
}

// Needs at least four arguments (handle then x, y, z); a handle outside 0 to size - 1, including
// the -1 of a failed creator, gives null so the setter does nothing.
scene::ISceneNode* nodeArg(lua_State* L) {
    if (lua_gettop(L) < 4)
        return nullptr;
    const lua_Integer i = lua_tointeger(L, 1);
    return i >= 0 && static_cast<size_t>(i) < s_nodes.size() ? s_nodes[size_t(i)] : nullptr;
}

// The mesh and texture arguments (both resolved against the calling script's folder).
scene::IAnimatedMesh* meshArg(lua_State* L, int top, video::ITexture*& texture) {
    // Cleared first so the caller sees a null texture on every early return.
    texture = nullptr;
    CLuaVideoLibrary* lib = CLuaVideoLibrary::getCurrent();
    std::string mesh, tex;
    if (!s_scene || !lib || !stringAt(L, top, 1, mesh))
        return nullptr;
    scene::IAnimatedMesh* m = s_scene->getMesh(lib->resolve(L, mesh));
    if (!m)
        warnScript(L, "the mesh %s cannot be loaded (missing, unreadable or not a mesh file)",
                   shownFileName(lib->resolve(L, mesh)).c_str());
    // The texture is only looked up once the mesh loaded; a texture that fails to load leaves it
    // null, but the mesh is still returned.
    if (m && s_driver && stringAt(L, top, 2, tex)) {
        texture = s_driver->getTexture(lib->resolve(L, tex));
        if (!texture)
            warnScript(L, "the texture %s cannot be loaded (missing, unreadable or not an image)",
                       lib->resolve(L, tex).c_str());
    }
    return m;
}

// A null node yields -1 and never enters the list; otherwise its index is the handle, so the third
// node gets 2. Entries are only removed in detach, so handles stay valid until then.
int addNode(scene::ISceneNode* node) {
    if (!node)
        return -1;
    node->grab();
    s_nodes.push_back(node);
    return static_cast<int>(s_nodes.size() - 1);
}

} // namespace

void attach(const SLuaLibraryContext& ctx) {
    // Detaching first releases the camera and nodes of an earlier attach, so attaching twice
    // leaves none behind.
    detach();
    // The application may run with a stand-in scene manager (no 3D); only a real one counts.
    s_scene = dynamic_cast<scene::ISceneManager*>(ctx.sceneManager);
    s_driver = dynamic_cast<video::IVideoDriver*>(ctx.videoDriver);
    s_material = video::Material();
    if (s_scene) {
        s_camera = s_scene->addCameraSceneNode(video::Vec3f(0, 0, 0), video::Vec3f(0, 0, 100), true);
        if (s_camera)
            s_camera->grab();
    }
}

void detach() {
    for (scene::ISceneNode* node : s_nodes) {
        // remove takes the node out of the scene; drop releases the reference addNode took.
        node->remove();
        node->drop();
    }
    s_nodes.clear();
    if (s_camera) {
        // The active camera is cleared before the camera is removed so the scene manager is not
        // left pointing at it.
        if (s_scene && s_scene->getActiveCamera() == s_camera)
            s_scene->setActiveCamera(nullptr);
        s_camera->remove();
        s_camera->drop();
        s_camera = nullptr;
    }
    s_scene = nullptr;
    s_driver = nullptr;
}

void rememberMaterial(const video::Material& material) {
    s_material = material;
}

int render3dScene(lua_State*) {
    if (!s_scene)
        return 0;
    s_scene->drawAll();
    // The world transform goes back to identity after drawAll so later drawing does not inherit
    // the transform of the last node drawn.
    if (s_driver)
        s_driver->setTransform(video::ETS_WORLD, video::Matrix4());
    return 0;
}

int setCameraPosition(lua_State* L) {
    const int top = lua_gettop(L);
    if (s_camera && top >= 3)
        s_camera->setPosition(vecAt(L, top, 1, 0));
    return 0;
}

int setCameraViewPosition(lua_State* L) {
    const int top = lua_gettop(L);
    if (s_camera && top >= 3)
        s_camera->setTarget(vecAt(L, top, 1, 0));
    return 0;
}

int setCameraUpVector(lua_State* L) {
    const int top = lua_gettop(L);
    if (s_camera && top >= 3)
        s_camera->setUpVector(vecAt(L, top, 1, 0));
    return 0;
}

int setCameraFOV(lua_State* L) {
    if (s_camera && lua_gettop(L) >= 1)
        s_camera->setFOV(static_cast<float>(lua_tonumber(L, 1)));
    return 0;
}

int getCameraRay(lua_State* L) {
    const int top = lua_gettop(L);
    if (!s_scene || top < 2)
        return 0;
    const scene::Line3f ray = s_scene->getRayFromScreenCoordinates(
        Pos2i(static_cast<int32_t>(lua_tointeger(L, 1)), static_cast<int32_t>(lua_tointeger(L, 2))), nullptr);
    // Six numbers: the ray's start x, y, z, then its end x, y, z.
    for (float v : {ray.start.x, ray.start.y, ray.start.z, ray.end.x, ray.end.y, ray.end.z})
        lua_pushnumber(L, v);
    return 6;
}

int setCameraNearClip(lua_State* L) {
    // Without an argument the near value is 1; the far value below defaults to 3000.
    if (s_camera)
        s_camera->setNearValue(numberAt(L, lua_gettop(L), 1, 1.f));
    return 0;
}

int setCameraFarClip(lua_State* L) {
    if (s_camera)
        s_camera->setFarValue(numberAt(L, lua_gettop(L), 1, 3000.f));
    return 0;
}

int createSceneNode(lua_State* L) {
    const int top = lua_gettop(L);
    int index = -1;
    video::ITexture* texture = nullptr;
    // Arguments 1 and 2 name the mesh and texture, 3 to 5 give the position, 6 to 8 the rotation
    // and 9 to 11 the scale, which defaults to 1.
    if (scene::IAnimatedMesh* mesh = top >= 2 ? meshArg(L, top, texture) : nullptr) {
        scene::IAnimatedMeshSceneNode* node =
            s_scene->addAnimatedMeshSceneNode(mesh, vecAt(L, top, 3, 0), vecAt(L, top, 6, 0), vecAt(L, top, 9, 1));
        if (node) {
            node->setMaterialTexture(0, texture);
            node->setMaterialType(video::EMT_SOLID);
        }
        index = addNode(node);
    }
    lua_pushinteger(L, index);
    return 1;
}

int createLightSceneNode(lua_State* L) {
    const int top = lua_gettop(L);
    int index = -1;
    if (s_scene && top >= 3) {
        // Three to four arguments give opaque white; argument 5 sets the alpha byte, and from
        // eight arguments 6 to 8 set red, green and blue, each masked to 0 to 255. For example
        // alpha 128 alone gives 0x80FFFFFF.
        uint32_t color = 0xFFFFFFFFu;
        if (top >= 5) {
            const uint32_t a = uint32_t(lua_tointeger(L, 5)) & 0xFF;
            color = a << 24 | 0xFFFFFFu;
            if (top >= 8)
                color = a << 24 | (uint32_t(lua_tointeger(L, 6)) & 0xFF) << 16 |
                        (uint32_t(lua_tointeger(L, 7)) & 0xFF) << 8 | (uint32_t(lua_tointeger(L, 8)) & 0xFF);
        }
        index = addNode(s_scene->addLightSceneNode(vecAt(L, top, 1, 0), video::FloatColor(video::ArgbColor(color)),
                                                   numberAt(L, top, 4, 1.f)));
    }
    lua_pushinteger(L, index);
    return 1;
}

int setSceneNodePosition(lua_State* L) {
    if (scene::ISceneNode* node = nodeArg(L))
        node->setPosition(vecAt(L, lua_gettop(L), 2, 0));
    return 0;
}

int setSceneNodeRotation(lua_State* L) {
    if (scene::ISceneNode* node = nodeArg(L))
        node->setRotation(vecAt(L, lua_gettop(L), 2, 0));
    return 0;
}

int setSceneNodeScale(lua_State* L) {
    if (scene::ISceneNode* node = nodeArg(L))
        node->setScale(vecAt(L, lua_gettop(L), 2, 0));
    return 0;
}

int renderMesh(lua_State* L) {
    const int top = lua_gettop(L);
    video::ITexture* texture = nullptr;
    scene::IAnimatedMesh* animated = s_driver && top >= 1 ? meshArg(L, top, texture) : nullptr;
    // Only frame 0 of the mesh is drawn.
    scene::IMesh* mesh = animated ? animated->getMesh(0) : nullptr;
    if (!mesh)
        return 0;
    // Scale first, then the rotation (degrees), then the translation.
    video::Matrix4 scale;
    scale.setScale(vecAt(L, top, 9, 1));
    video::Matrix4 rotateMove;
    rotateMove.setRotationDegrees(vecAt(L, top, 6, 0));
    rotateMove.setTranslation(vecAt(L, top, 3, 0));
    s_driver->setTransform(video::ETS_WORLD, scale * rotateMove);
    // The script's material, with the mesh's texture when one was given and loaded.
    video::Material material = s_material;
    if (texture)
        material.texture1 = texture;
    s_driver->setMaterial(material);
    // Every buffer of that frame is drawn with the same transform and material; null buffers are
    // skipped.
    for (int32_t i = 0; i < mesh->getMeshBufferCount(); ++i)
        if (const scene::IMeshBuffer* buffer = mesh->getMeshBuffer(i))
            s_driver->drawMeshBuffer(buffer);
    return 0;
}

} // namespace kiln::lua::scenelib
