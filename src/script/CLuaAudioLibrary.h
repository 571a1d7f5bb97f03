#pragma once
// The script table `audio`: sound effects, tracked sounds, music, the voice line and the
// listener, straight onto the device's audio driver.
#include <lua.hpp>

#include "script/LuaLibraries.h"

namespace kiln::audio {
class IAudioDriver;
}

namespace kiln::lua {

class CLuaAudioLibrary : public ILuaLibrary {
public:
    // Registers the global table `audio`. Without an audio driver every function still exists
    // and does nothing (returning -1 or false where it returns something).
    explicit CLuaAudioLibrary(const SLuaLibraryContext& ctx);
    ~CLuaAudioLibrary() override;

    static audio::IAudioDriver* getDriver();
};

} // namespace kiln::lua
