#pragma once
// The script table `display`: the game window's full-screen mode, switched while the game runs
// (the same switch as ALT+ENTER).
#include <lua.hpp>

#include "script/LuaLibraries.h"

namespace kiln::lua {

class CLuaDisplayLibrary : public ILuaLibrary {
public:
    explicit CLuaDisplayLibrary(const SLuaLibraryContext& ctx);
    ~CLuaDisplayLibrary() override;
    CLuaDisplayLibrary(const CLuaDisplayLibrary&) = delete;
    CLuaDisplayLibrary& operator=(const CLuaDisplayLibrary&) = delete;

    void setRendering(bool rendering) override { m_rendering = rendering; }

    // Whether the window is (now) in the asked mode. Refused while the frame is drawn: a
    // switch would resize the screen and drop the render target in the middle of it.
    bool setFullscreen(bool on);
    bool isFullscreen() const;

private:
    IBrindleDevice* m_device;
    video::IDeviceVideoDriver* m_driver;
    bool m_rendering = false;
};

} // namespace kiln::lua
