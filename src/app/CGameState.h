#pragma once
#include <string>

#include "core/IEventReceiver.h"
#include "device/IBrindleDevice.h"
#include "device/IJoystickDriver.h"

namespace kiln::game {

// Results of CGameState::init.
enum EStateInitResult : int { ESIR_SUCCESS = 0, ESIR_FAILED = 1, ESIR_TRY_AGAIN = 2 };

// One state of the game main's state machine. It receives events once it is subscribed (after a
// successful init) and runs update and render every frame. The subsystem pointers are borrowed
// from the device; higher layers static_cast them to their full interfaces.
class CGameState : public event::IEventReceiver {
public:
    CGameState() = default;
    ~CGameState() override = default; // the receiver base unsubscribes

    // Takes the device's subsystems. 0 when usable, 1 with message set when not.
    virtual int checkDevice(IBrindleDevice* device);
    virtual void preInit() {}
    virtual int init() = 0;
    // Returns the id of the next state, 0 to stay.
    virtual int update(float dt) = 0;
    virtual void render() = 0;

    const std::string& getMessage() const { return m_message; }

protected:
    std::string m_message;
    IBrindleDevice* m_device = nullptr;
    video::IDeviceVideoDriver* m_videoDriver = nullptr;
    gui::IDeviceGUIEnvironment* m_guiEnvironment = nullptr;
    scene::IDeviceSceneManager* m_sceneManager = nullptr;
    audio::IDeviceAudioDriver* m_audioDriver = nullptr;
    input::IJoystickDriver* m_joystickDriver = nullptr;
};

} // namespace kiln::game
