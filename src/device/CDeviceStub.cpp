/*
 * Holds the platform-independent part of the device. The constructor creates the logger, timer and
 * file system. The video driver, GUI and scene are built through the factories in
 * deviceFactories(), and the audio and joystick drivers are created on first request. Input events
 * pass through postEventFromUser to the GUI, the user receiver and the scene in turn.
 * releaseSubsystems drops everything the device owns, and the destructor calls it too.
 */
#include "device/CDeviceStub.h"

#include <cstring>

#include "core/CTimer.h"
#include "device/CJoystickNullDriver.h"
#include "device/ICursorControl.h"
#include "io/IFileSystem.h"

namespace brindle {

using namespace kiln;

CDeviceStub::CDeviceStub(const char* version, event::IEventReceiver* receiver) {
    // The logger comes first so that the version messages below already go through it.
    m_logger = new CLogger(receiver);
    setLogger(m_logger);
    logText("Brindle version 0.7", ELL_NONE);
    // A null version is reported like a mismatch, with an empty string in the message.
    if (!version || std::strcmp(version, kVersion) != 0) {
        logFormat(ELL_WARNING,
                  "Warning: The version of the Brindle (0.7) does not match the version of the application (%s).",
                  version ? version : "");
    }
    m_timer = new CTimer();
    // Names of game files are relative to the game root, which is the working directory now.
    m_fileSystem = io::createFileSystem();
    if (m_fileSystem)
        m_fileSystem->setAlias("$GAME_RESOURCES$", m_fileSystem->getWorkingDirectory());
    else
        logText("No file system is available.", ELL_WARNING);
}

CDeviceStub::~CDeviceStub() { releaseSubsystems(); }

void CDeviceStub::releaseSubsystems() {
    // The file system goes first.
    dropAndNull(m_fileSystem);
    dropAndNull(m_guiEnvironment);
    dropAndNull(m_videoDriver);
    dropAndNull(m_sceneManager);
    dropAndNull(m_cursorControl);
    dropAndNull(m_osOperator);
    for (auto& [name, device] : m_networkDevices)
        device->drop();
    m_networkDevices.clear();
    dropAndNull(m_timer);
    if (m_logger) {
        // The global logger is cleared only if it is still this one, so a logger installed
        // elsewhere stays set.
        if (kiln::getLogger() == m_logger)
            setLogger(nullptr);
        dropAndNull(m_logger);
    }
    dropAndNull(m_audioDriver);
    dropAndNull(m_joystickDriver);
}

bool CDeviceStub::showSettingsDialog(const std::vector<stringw>& languages, int iconResourceId) {
    auto& dialog = deviceFactories().runSettingsDialog;
    if (!dialog) {
        logText("The device settings dialog is not available.", ELL_WARNING);
        return false;
    }
    if (m_videoDriver) {
        logText("The window exists already.", ELL_WARNING);
        return false;
    }
    SSettingsDialogChoice choice;
    // English is preselected when it is in the list; otherwise choice.language keeps its default.
    for (size_t i = 0; i < languages.size(); ++i)
        if (languages[i] == u"English") {
            choice.language = static_cast<int>(i);
            break;
        }
    if (!dialog(*this, languages, choice))
        return false;
    // The player's choice replaces any driver chosen before.
    m_driverType = choice.driverType;
    m_driverTypeChosen = true;
    m_settingsResult = choice.language;
    // The window uses the dialog's size and full-screen choice, with 32 bits, no stencil and vsync
    // on.
    return createWindow(choice.size, 32, choice.fullscreen, false, true, iconResourceId);
}

bool CDeviceStub::setDriverType(int type) {
    // Only the first choice counts: after this call or the settings dialog, later calls return
    // false and leave the type unchanged.
    if (m_driverTypeChosen)
        return false;
    m_driverType = type;
    m_driverTypeChosen = true;
    return true;
}

void CDeviceStub::setEventReceiver(event::IEventReceiver* receiver) {
    m_receiver = receiver;
    if (m_logger)
        m_logger->setReceiver(receiver);
    if (m_guiEnvironment)
        m_guiEnvironment->setUserEventReceiver(receiver);
}

void CDeviceStub::setFlag(int index, bool value) {
    // Indices outside the flag array are ignored when writing and read as false.
    if (index >= 0 && index < static_cast<int>(m_flags.size()))
        m_flags[static_cast<size_t>(index)] = value;
}

bool CDeviceStub::getFlag(int index) const {
    if (index >= 0 && index < static_cast<int>(m_flags.size()))
        return m_flags[static_cast<size_t>(index)];
    return false;
}

void CDeviceStub::createVideoDriver(const SVideoDriverParams& params) {
    dropAndNull(m_videoDriver);
    // Types 0 (null), 3 and 4 (OpenGL) come from the video factory, which logs its own failures.
    switch (params.driverType) {
    // Types 1 and 2 return after logging, without calling the factory.
    case 1:
        logText("The software renderer is not available in this build. Try OpenGL.", ELL_ERROR);
        return;
    case 2:
        logText("DirectX Driver was not compiled into this dll. Try OpenGL.", ELL_ERROR);
        return;
    default:
        break;
    }
    if (auto& factory = deviceFactories().createVideoDriver)
        m_videoDriver = factory(params);
    else
        logText("No video driver is available.", ELL_ERROR);
}

void CDeviceStub::createGUIAndScene() {
    dropAndNull(m_guiEnvironment);
    dropAndNull(m_sceneManager);
    if (auto& f = deviceFactories().createGUIEnvironment)
        m_guiEnvironment = f(*this);
    if (auto& f = deviceFactories().createSceneManager)
        m_sceneManager = f(*this);
    // Hands the current receiver to the newly created GUI, and to the logger.
    setEventReceiver(m_receiver);
}

net::IDeviceNetworkDevice* CDeviceStub::getNetworkDevice(const std::string& name, int type) {
    // A device found by name is returned whatever type is asked for; only a new device needs type
    // 0 or 1.
    if (net::IDeviceNetworkDevice* existing = findNetworkDevice(name))
        return existing;
    if (type != 0 && type != 1)
        return nullptr;
    auto& factory = deviceFactories().createNetworkDevice;
    if (!factory)
        return nullptr;
    net::IDeviceNetworkDevice* device = factory(*this, name, type);
    // Only devices the factory actually created are recorded.
    if (device)
        m_networkDevices.emplace_back(name, device);
    return device;
}

net::IDeviceNetworkDevice* CDeviceStub::findNetworkDevice(const std::string& name) const {
    for (const auto& [n, device] : m_networkDevices)
        if (n == name)
            return device;
    return nullptr;
}

void CDeviceStub::removeNetworkDevice(const std::string& name) {
    for (auto it = m_networkDevices.begin(); it != m_networkDevices.end(); ++it) {
        if (it->first == name) {
            net::IDeviceNetworkDevice* device = it->second;
            // The entry is erased before the drop, so the list no longer refers to the device; an
            // unknown name changes nothing.
            m_networkDevices.erase(it);
            device->drop();
            return;
        }
    }
}

void CDeviceStub::updateNetworkDevices() {
    // By index: an update may create or remove devices.
    for (size_t i = 0; i < m_networkDevices.size(); ++i)
        m_networkDevices[i].second->update();
}

kiln::audio::IDeviceAudioDriver* CDeviceStub::getAudioDriver() {
    // The driver is created on first use; if no factory is registered the result is null, and
    // creation is tried again on the next call.
    if (!m_audioDriver)
        m_audioDriver = createAudioDriver();
    return m_audioDriver;
}

kiln::input::IJoystickDriver* CDeviceStub::getJoystickDriver() {
    // createJoystickDriver is virtual, so a derived device supplies its own driver; the base
    // version returns a CJoystickNullDriver.
    if (!m_joystickDriver)
        m_joystickDriver = createJoystickDriver();
    return m_joystickDriver;
}

kiln::audio::IDeviceAudioDriver* CDeviceStub::createAudioDriver() {
    if (auto& f = deviceFactories().createAudioDriver)
        return f(*this);
    return nullptr;
}

kiln::input::IJoystickDriver* CDeviceStub::createJoystickDriver() { return new input::CJoystickNullDriver(); }

void* CDeviceStub::getThreadPool() {
    // Always logs an error and returns null.
    logText("Thread pool retrieved without having been initialized!", ELL_ERROR);
    return nullptr;
}

bool CDeviceStub::postEventFromUser(const event::SEvent& event) {
    // The first handler that takes the event stops it: the GUI, then the user receiver, then the
    // scene; the result is false when none does.
    if (m_guiEnvironment && m_guiEnvironment->OnEvent(event))
        return true;
    if (m_receiver && m_receiver->OnEvent(event))
        return true;
    if (m_sceneManager && m_sceneManager->OnEvent(event))
        return true;
    return false;
}

} // namespace brindle
