#pragma once
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/CLogger.h"
#include "core/ITimer.h"
#include "device/CVideoModeList.h"
#include "device/IBrindleDevice.h"
#include "device/IJoystickDriver.h"
#include "device/IOSOperator.h"

namespace brindle {

// The part of the device that does not depend on the window system: the subsystems it owns,
// event delivery, flags and the named network devices. CDeviceSDL adds the window.
class CDeviceStub : public kiln::IBrindleDevice {
public:
    static constexpr const char* kVersion = "0.7";

    CDeviceStub(const char* version, kiln::event::IEventReceiver* receiver);
    ~CDeviceStub() override;

    bool showSettingsDialog(const std::vector<kiln::stringw>& languages, int iconResourceId) override;
    int getSettingsResult() const override { return m_settingsResult; }
    bool setDriverType(int type) override;
    int getDriverType() const override { return m_driverType; }
    kiln::video::IDeviceVideoDriver* getVideoDriver() const override { return m_videoDriver; }
    kiln::io::IFileSystem* getFileSystem() const override { return m_fileSystem; }
    kiln::gui::IDeviceGUIEnvironment* getGUIEnvironment() const override { return m_guiEnvironment; }
    kiln::scene::IDeviceSceneManager* getSceneManager() const override { return m_sceneManager; }
    kiln::ICursorControl* getCursorControl() const override { return m_cursorControl; }
    kiln::ILogger* getLogger() const override { return m_logger; }
    kiln::CVideoModeList* getVideoModeList() override { return &m_videoModes; }
    kiln::IOSOperator* getOSOperator() const override { return m_osOperator; }
    kiln::ITimer* getTimer() const override { return m_timer; }
    kiln::stringw getVersion() const override { return u"0.7"; }
    void setEventReceiver(kiln::event::IEventReceiver* receiver) override;
    kiln::event::IEventReceiver* getEventReceiver() const override { return m_receiver; }
    void setFlag(int index, bool value) override;
    bool getFlag(int index) const override;
    void setNamedFlag(const std::string& name, bool value) override { m_namedFlags[name] = value; }
    bool getNamedFlag(const std::string& name) override { return m_namedFlags[name]; }
    void createGUIAndScene() override;
    kiln::net::IDeviceNetworkDevice* getNetworkDevice(const std::string& name, int type) override;
    kiln::net::IDeviceNetworkDevice* findNetworkDevice(const std::string& name) const override;
    void removeNetworkDevice(const std::string& name) override;
    void updateNetworkDevices() override;
    kiln::audio::IDeviceAudioDriver* getAudioDriver() override;
    kiln::audio::IDeviceAudioDriver* getAudioDriverIfCreated() const override { return m_audioDriver; }
    kiln::input::IJoystickDriver* getJoystickDriver() override;
    void* getThreadPool() override;
    bool postEventFromUser(const kiln::event::SEvent& event) override;

protected:
    // The audio driver comes from the application's factory; the joystick driver from the
    // platform layer (here: one without controllers).
    virtual kiln::audio::IDeviceAudioDriver* createAudioDriver();
    virtual kiln::input::IJoystickDriver* createJoystickDriver();
    // Creates the video driver through the factory for the chosen type, logging failures.
    void createVideoDriver(const kiln::SVideoDriverParams& params);
    // Drops everything the device owns, in the order the subsystems expect; safe to call twice.
    // The platform layer calls it before it destroys the window.
    void releaseSubsystems();

    kiln::io::IFileSystem* m_fileSystem = nullptr;
    kiln::video::IDeviceVideoDriver* m_videoDriver = nullptr;
    kiln::gui::IDeviceGUIEnvironment* m_guiEnvironment = nullptr;
    kiln::scene::IDeviceSceneManager* m_sceneManager = nullptr;
    kiln::ITimer* m_timer = nullptr;
    kiln::ICursorControl* m_cursorControl = nullptr;
    kiln::event::IEventReceiver* m_receiver = nullptr; // borrowed
    kiln::CLogger* m_logger = nullptr;
    kiln::IOSOperator* m_osOperator = nullptr;
    kiln::audio::IDeviceAudioDriver* m_audioDriver = nullptr;
    kiln::input::IJoystickDriver* m_joystickDriver = nullptr;
    std::array<bool, 3> m_flags{};
    std::map<std::string, bool> m_namedFlags;
    kiln::CVideoModeList m_videoModes;
    std::vector<std::pair<std::string, kiln::net::IDeviceNetworkDevice*>> m_networkDevices;
    int m_driverType = 0;
    bool m_driverTypeChosen = false;
    int m_settingsResult = 0;
};

} // namespace brindle
