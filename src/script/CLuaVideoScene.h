#pragma once
// The 3D calls of the `video` table: the library's camera, scene nodes made by scripts and
// meshes drawn directly. They forward to the device's scene manager; without one (a build or
// test without the 3D scene) they do nothing and the creators return -1.
#include <lua.hpp>

#include "script/LuaLibraries.h"

namespace kiln::video {
struct Material;
}

namespace kiln::lua::scenelib {

// Takes the scene manager of the context and creates the library's camera (at the origin,
// looking at (0, 0, 100)) as the active camera.
void attach(const SLuaLibraryContext& ctx);
// Takes the camera and every node the scripts made out of the scene.
void detach();
// The material video.setMaterial set last (renderMesh draws with it).
void rememberMaterial(const video::Material& material);

int render3dScene(lua_State* L);
int setCameraPosition(lua_State* L);
int setCameraViewPosition(lua_State* L);
int setCameraUpVector(lua_State* L);
int setCameraFOV(lua_State* L);
int getCameraRay(lua_State* L);
int setCameraNearClip(lua_State* L);
int setCameraFarClip(lua_State* L);
int createSceneNode(lua_State* L);
int createLightSceneNode(lua_State* L);
int setSceneNodePosition(lua_State* L);
int setSceneNodeRotation(lua_State* L);
int setSceneNodeScale(lua_State* L);
int renderMesh(lua_State* L);

} // namespace kiln::lua::scenelib
