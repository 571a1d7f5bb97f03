#pragma once
// Script libraries and how the host builds them.
//
// Every library object the host owns derives from ILuaLibrary. The host creates the libraries
// in one fixed order (video, GUI, network, RakNet, auto-update, file, audio, physics, then
// the extensions particles and display) through
// createLuaLibrary() in LuaLibraries.cpp: that file is the one place that lists them. To add a
// library, write its class in src/script (e.g. CLuaAudioLibrary.h/.cpp, registering its
// globals with luaL_register / Lunar<T>::registerClass in its constructor) and replace the
// `return nullptr;` of its entry in LuaLibraries.cpp with `return new CLuaAudioLibrary(ctx);`.
//
// Engine objects a library needs come from the context it is built with (the device and the
// objects the device owns, as their device facets: static_cast them to the full interfaces,
// e.g. static_cast<kiln::video::IVideoDriver*>(ctx.videoDriver)), or at any later time from
// marrow::lua::CLuaManager::getCurrent() (the host: device, print console, lock) and
// CLuaManager::getCurrentState() (the Lua state). Text for the print console: either
// CLuaManager::getCurrent()->addPrintLine(text) or kiln::lua::printToScript(L, text), which
// goes through the script's global print like a script's own message.
#include <string>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "device/DeviceServices.h"

namespace kiln {
class IBrindleDevice;
}
namespace kiln::io {
class IFileSystem;
}
namespace marrow::lua {
class CLuaManager;
}

namespace kiln::lua {

// (script-visible name, path) pairs that the video and GUI libraries consult before falling
// back to the calling script's folder. The host hands over an empty map.
using FileNameMap = std::vector<std::pair<std::string, std::string>>;

class ILuaLibrary {
public:
    virtual ~ILuaLibrary() = default;
    // Start of every frame update, inside the host lock, whether or not script callbacks are
    // on, before the script's frameUpdate (the network library dispatches its catchers here).
    virtual void onFrameUpdate() {}
    // Set while the frame is drawn: the script's frameRender (whether or not callbacks are on)
    // and the GUI's drawing, whose draw reports call scripts.
    virtual void setRendering(bool rendering) {}
};

struct SLuaLibraryContext {
    lua_State* L = nullptr;
    marrow::lua::CLuaManager* host = nullptr;
    IBrindleDevice* device = nullptr;
    io::IFileSystem* fileSystem = nullptr;
    video::IDeviceVideoDriver* videoDriver = nullptr;
    gui::IDeviceGUIEnvironment* guiEnvironment = nullptr;
    scene::IDeviceSceneManager* sceneManager = nullptr;
    audio::IDeviceAudioDriver* audioDriver = nullptr; // may be null (no audio device)
    const FileNameMap* fileNames = nullptr;
};

// Registration order; also the index of each library in the host.
enum ELuaLibrary : int {
    ELUALIB_VIDEO = 0,
    ELUALIB_GUI,
    ELUALIB_NETWORK,
    ELUALIB_RAKNET,
    ELUALIB_AUTOUPDATE,
    ELUALIB_FILE,
    ELUALIB_AUDIO,
    ELUALIB_PHYSICS,
    ELUALIB_PARTICLES,
    ELUALIB_DISPLAY,
    ELUALIB_COUNT
};

// Builds and registers one library; null when it is not part of this build (yet).
ILuaLibrary* createLuaLibrary(ELuaLibrary which, const SLuaLibraryContext& ctx);

// Order in which the host deletes its libraries (GUI first: its wrappers call into video).
extern const ELuaLibrary kLuaLibraryDeleteOrder[ELUALIB_COUNT];

const char* luaLibraryName(ELuaLibrary which);

} // namespace kiln::lua
