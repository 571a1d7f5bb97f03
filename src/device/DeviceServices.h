#pragma once
// The device owns the video driver, the GUI environment, the scene manager, the audio driver
// and the named network devices, yet those subsystems are built on top of the device (they use
// its window, timer, logger and file system). To keep the library graph pointing down, the
// device only knows the narrow "facet" of each that it drives itself, declared here; the full
// interfaces in video/, gui/, scene/, audio/ and net/ derive from these facets. The concrete
// objects are made by factories that the application (or a test) installs in
// deviceFactories() before creating the window.
#include <functional>
#include <string>
#include <vector>

#include "core/IEventReceiver.h"
#include "core/IUnknown.h"
#include "core/Math2D.h"

namespace kiln {
class IBrindleDevice;
}
namespace kiln::io {
class IFileSystem;
}

namespace kiln::video {
// What the device drives of a video driver. IVideoDriver derives from it.
class IDeviceVideoDriver : public IUnknown {
public:
    virtual void onResize(const Size2i& size) = 0;
    virtual bool isFullscreen() const = 0;
    // Switches the driver's own full-screen state (the device has already changed the window).
    virtual bool setFullscreen(bool on) = 0;
    // The render-screen size (the virtual resolution scripts draw in); window events carry it.
    virtual Size2i getRenderScreenSize() const = 0;
};
} // namespace kiln::video

namespace kiln::gui {
// The GUI environment sees every input event before the device's receiver.
class IDeviceGUIEnvironment : public IUnknown, public event::IEventReceiver {
public:
    virtual void setUserEventReceiver(event::IEventReceiver* receiver) = 0;
};
} // namespace kiln::gui

namespace kiln::scene {
// The scene manager sees input events that nobody else consumed.
class IDeviceSceneManager : public IUnknown, public event::IEventReceiver {
public:
    // Called by setWindowSize: the active camera, if any, takes width / height.
    virtual void setActiveCameraAspectRatio(float ratio) = 0;
};
} // namespace kiln::scene

namespace kiln::audio {
// What the frame loop drives of the audio driver. IAudioDriver derives from it.
class IDeviceAudioDriver : public IUnknown {
public:
    virtual void stopAllSounds() = 0;
    // Once per frame, before the game state updates: refills the music and voice streams.
    virtual bool update() = 0;
};
} // namespace kiln::audio

namespace kiln::net {
class IDeviceNetworkDevice : public IUnknown {
public:
    // Per-frame work on the main thread (queued events are handed to the receiver).
    virtual void update() = 0;
};
} // namespace kiln::net

namespace kiln {

struct SVideoDriverParams {
    int driverType = 0; // 0 null, 3 "DX9" (served by OpenGL here), 4 OpenGL
    Size2i size;
    int bits = 32;
    bool fullscreen = false;
    bool stencil = false;
    bool vsync = false;
    void* window = nullptr; // SDL_Window*, null for the null driver
    IBrindleDevice* device = nullptr;
    io::IFileSystem* fileSystem = nullptr;
};

// What the device settings dialog offers and returns: the choices start at the dialog's
// defaults and hold the player's picks when it returns true (OK).
struct SSettingsDialogChoice {
    int driverType = 3;
    Size2i size{800, 600};
    bool fullscreen = true;
    int language = 0;
};

// Factories the device calls; each returns a new object with one reference, or null.
struct SDeviceFactories {
    std::function<video::IDeviceVideoDriver*(const SVideoDriverParams&)> createVideoDriver;
    std::function<gui::IDeviceGUIEnvironment*(IBrindleDevice&)> createGUIEnvironment;
    std::function<scene::IDeviceSceneManager*(IBrindleDevice&)> createSceneManager;
    std::function<audio::IDeviceAudioDriver*(IBrindleDevice&)> createAudioDriver;
    // type 0 game protocol device, 1 raw text device
    std::function<net::IDeviceNetworkDevice*(IBrindleDevice&, const std::string& name, int type)> createNetworkDevice;
    // Shows the settings dialog in a window of its own and blocks until OK (true), Cancel or
    // closing it (false). It is drawn with the GUI, which lives above the device.
    std::function<bool(IBrindleDevice&, const std::vector<std::u16string>& languages, SSettingsDialogChoice& choice)>
        runSettingsDialog;
};

// The process-wide factory table; empty entries mean "none" (e.g. no GUI yet).
SDeviceFactories& deviceFactories();

} // namespace kiln
