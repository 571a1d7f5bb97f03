#pragma once
#include <string>
#include <vector>

#include "core/IUnknown.h"
#include "core/Math2D.h"
#include "core/Strings.h"
#include "device/DeviceServices.h"

namespace kiln {
class ILogger;
class ITimer;
class ICursorControl;
class IOSOperator;
class CVideoModeList;
namespace input {
class IJoystickDriver;
}

// The root object of the engine: window, message pump and the subsystems it owns.
// CDeviceStub implements the platform-independent part, CDeviceSDL the window layer.
class IBrindleDevice : public IUnknown {
public:
    // Creates the window (unless driver type 0), the video driver, the GUI environment and the
    // scene manager. True when a video driver exists.
    virtual bool createWindow(const Size2i& size, int bits, bool fullscreen, bool stencil, bool vsync,
                              int iconResourceId) = 0;
    // Lets the player choose driver, window size, full screen and language (one of languages,
    // "English" preselected) before the window exists; on OK creates the window with those
    // choices and returns whether that worked. False on Cancel, leaving no window.
    virtual bool showSettingsDialog(const std::vector<stringw>& languages, int iconResourceId) = 0;
    // The language index chosen in the settings dialog.
    virtual int getSettingsResult() const = 0;
    // Stores the type only if none is stored yet.
    virtual bool setDriverType(int type) = 0;
    virtual int getDriverType() const = 0;
    // The message pump; false once the window is gone (quit).
    virtual bool run() = 0;
    virtual bool swapBuffers() = 0;
    virtual video::IDeviceVideoDriver* getVideoDriver() const = 0;
    virtual bool setFullscreen(bool on) = 0;
    virtual void setWindowSize(const Size2i& size) = 0;
    virtual io::IFileSystem* getFileSystem() const = 0;
    virtual gui::IDeviceGUIEnvironment* getGUIEnvironment() const = 0;
    virtual scene::IDeviceSceneManager* getSceneManager() const = 0;
    virtual ICursorControl* getCursorControl() const = 0;
    virtual ILogger* getLogger() const = 0;
    virtual CVideoModeList* getVideoModeList() = 0;
    virtual IOSOperator* getOSOperator() const = 0;
    virtual ITimer* getTimer() const = 0;
    virtual void setWindowCaption(const stringw& text) = 0;
    virtual void moveWindow(int x, int y) = 0;
    virtual bool isWindowActive() const = 0;
    virtual void closeDevice() = 0;
    virtual stringw getVersion() const = 0;
    virtual void setEventReceiver(event::IEventReceiver* receiver) = 0;
    virtual event::IEventReceiver* getEventReceiver() const = 0;
    virtual void setFlag(int index, bool value) = 0;
    virtual bool getFlag(int index) const = 0;
    virtual void setNamedFlag(const std::string& name, bool value) = 0;
    virtual bool getNamedFlag(const std::string& name) = 0;
    virtual void setResizable(bool on) = 0;
    virtual void createGUIAndScene() = 0;
    virtual net::IDeviceNetworkDevice* getNetworkDevice(const std::string& name, int type) = 0;
    virtual net::IDeviceNetworkDevice* findNetworkDevice(const std::string& name) const = 0;
    virtual void removeNetworkDevice(const std::string& name) = 0;
    virtual void updateNetworkDevices() = 0;
    // Created on the first call.
    virtual audio::IDeviceAudioDriver* getAudioDriver() = 0;
    // The audio driver if one was created already; never creates it.
    virtual audio::IDeviceAudioDriver* getAudioDriverIfCreated() const = 0;
    virtual input::IJoystickDriver* getJoystickDriver() = 0;
    virtual void* getThreadPool() = 0;

    // Offers an event to the GUI environment, then the event receiver, then the scene manager.
    virtual bool postEventFromUser(const event::SEvent& event) = 0;
    // The SDL window (SDL_Window*), null in a headless run.
    virtual void* getNativeWindow() const = 0;
};

} // namespace kiln
