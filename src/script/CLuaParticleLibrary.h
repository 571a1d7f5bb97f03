#pragma once
// The script table `particles`: particle packages loaded with the sprite package they draw
// with, effects started at positions, moved and stopped, and every live particle updated and
// drawn by the engine's own particle manager.
#include <vector>

#include <lua.hpp>

#include "script/LuaLibraries.h"
#include "video/content/CParticleManager.h"

namespace kiln::video {
class IVideoDriver;
class IParticlePackage;
} // namespace kiln::video

namespace kiln::lua {

class CLuaParticleLibrary : public ILuaLibrary {
public:
    explicit CLuaParticleLibrary(const SLuaLibraryContext& ctx);
    ~CLuaParticleLibrary() override;
    CLuaParticleLibrary(const CLuaParticleLibrary&) = delete;
    CLuaParticleLibrary& operator=(const CLuaParticleLibrary&) = delete;

    static CLuaParticleLibrary* getCurrent();

    video::IVideoDriver* driver() const { return m_driver; }
    brindle::video::CParticleManager& manager() { return m_manager; }
    // The handle of a package (the same package keeps its handle); -1 for null.
    int addPackage(video::IParticlePackage* package);
    video::IParticlePackage* packageAt(lua_Integer handle) const {
        return handle >= 0 && size_t(handle) < m_packages.size() ? m_packages[size_t(handle)] : nullptr;
    }
    // Stores the function at index (or forgets it for nil) as the surface or birth callback.
    void setSurfaceCallback(lua_State* L, int index) { setCallback(L, index, m_surfaceRef); }
    void setBirthCallback(lua_State* L, int index) { setCallback(L, index, m_birthRef); }

private:
    void setCallback(lua_State* L, int index, int& ref);
    bool querySurface(const video::Vec3f& position, stringc& name);
    void reportBirth(const stringc& name, const video::Vec3f& position);

    lua_State* m_L; // the main thread: the callbacks run there
    video::IVideoDriver* m_driver;
    brindle::video::CParticleManager m_manager;
    std::vector<video::IParticlePackage*> m_packages; // the driver's cache owns them
    int m_surfaceRef = LUA_NOREF;
    int m_birthRef = LUA_NOREF;
};

} // namespace kiln::lua
