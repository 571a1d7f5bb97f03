#include "app/CRunLuaState.h"

#include "app/StateIds.h"
#include "audio/IAudioDriver.h"
#include "io/IFileSystem.h"

namespace marrow::states {

using namespace kiln::event;

SInputSnapshot& inputSnapshot() {
    static SInputSnapshot snapshot;
    return snapshot;
}

CRunLuaState::CRunLuaState() { inputSnapshot() = SInputSnapshot{}; }

CRunLuaState::~CRunLuaState() {
    // The host's end calls the game's gameClose before the Lua state closes. Then the scene
    // and the GUI are cleared; the receiver base unsubscribes.
    hostStop();
}

int CRunLuaState::init() {
    // Until the state is subscribed, events come straight here.
    m_device->setEventReceiver(this);
    setUpAudio();
    // The GUI font "$GAME_RESOURCES$/marrow/font.fnt" comes with its subsystem.
    m_request = ER_NONE;
    hostStart(); // opens the script state, runs main.lua, calls gameInit
    return kiln::game::ESIR_SUCCESS;
}

void CRunLuaState::setUpAudio() {
    if (!m_audioDriver)
        return;
    // A new game (also after a restart) starts from silence with full volume levels, whatever
    // the previous one left behind.
    auto* audio = static_cast<kiln::audio::IAudioDriver*>(m_audioDriver);
    std::string folder = "$GAME_RESOURCES$/marrow/";
    if (kiln::io::IFileSystem* fs = m_device->getFileSystem()) {
        if (kiln::io::IFilePath* path = fs->createFilePath(folder)) {
            folder = path->getPath();
            path->drop();
        }
    }
    audio->setSoundFolder(folder);
    audio->stopAllMusic();
    audio->stopAllTrackedSounds();
    audio->setSoundVolumeLevel(5);
    audio->setMusicVolumeLevel(5);
    audio->setVoiceDucking(false);
    audio->setGlobalPitch(1.0f);
}

int CRunLuaState::update(float dt) {
    if (!m_device->run() || !m_device->getVideoDriver() || m_request == ER_QUIT)
        return ESID_QUIT;
    hostFrameUpdate(dt);
    return m_request;
}

void CRunLuaState::render() {
    if (!m_device->run() || !m_device->getVideoDriver() || m_request == ER_QUIT)
        return;
    // Begin the scene (clear to opaque black), identity world transform and default material,
    // the game's frameRender, the print console, the GUI, end the scene: the drawing steps
    // belong to the video driver and GUI; the script part is here.
    hostFrameRender();
}

bool CRunLuaState::onMouse(const SEvent::Mouse& m) {
    auto& snap = inputSnapshot();
    switch (m.kind) {
    case EMK_LEFT_PRESSED:
    case EMK_RIGHT_PRESSED:
    case EMK_MIDDLE_PRESSED: {
        const int button = m.kind - EMK_LEFT_PRESSED;
        snap.mouseDown[static_cast<size_t>(button)] = 1;
        hostMouseButton(m.x, m.y, button, m.clicks);
        return true;
    }
    case EMK_LEFT_RELEASED:
    case EMK_RIGHT_RELEASED:
    case EMK_MIDDLE_RELEASED:
        snap.mouseDown[static_cast<size_t>(m.kind - EMK_LEFT_RELEASED)] = 0;
        return true;
    case EMK_MOVED:
        hostSetMousePosition(m.x, m.y);
        return false;
    case EMK_WHEEL: {
        // Button 3 is the wheel turned down (towards the user), 4 up; the second wheel only
        // counts when the first did not move.
        const float w = m.wheel != 0.f ? m.wheel : m.wheel2;
        if (w < 0.f)
            hostMouseButton(m.x, m.y, 3, 1);
        else if (w > 0.f)
            hostMouseButton(m.x, m.y, 4, 1);
        return false;
    }
    default:
        return false;
    }
}

bool CRunLuaState::onKey(const SEvent::Key& k) {
    auto& snap = inputSnapshot();
    const bool inTable = k.keyCode >= 0 && k.keyCode < static_cast<int>(snap.keyDown.size());
    switch (k.kind) {
    case EKK_PRESSED:
        if (inTable)
            snap.keyDown[static_cast<size_t>(k.keyCode)] = 1;
        // CTRL+R restarts the script, even when its callbacks are switched off after an error.
        if (k.keyCode == 82 && (k.control || snap.keyDown[17])) {
            m_request = ER_RESTART;
            return true;
        }
        hostKeyPress(k.keyCode);
        return false;
    case EKK_RELEASED:
        if (inTable)
            snap.keyDown[static_cast<size_t>(k.keyCode)] = 0;
        return false;
    case EKK_CHARACTER:
        hostKeyCharacter(k.character);
        return false;
    default:
        return false;
    }
}

bool CRunLuaState::OnEvent(const SEvent& event) {
    if (m_request == ER_QUIT)
        return false;
    switch (event.type) {
    case EET_MOUSE:
        return onMouse(event.mouse);
    case EET_KEY:
        return onKey(event.key);
    case EET_JOYSTICK:
        if (event.joystick.kind == EJK_BUTTON_PRESSED)
            hostJoystickButtonPressed(event.joystick.number, event.joystick.button);
        else if (event.joystick.kind == EJK_BUTTON_RELEASED)
            hostJoystickButtonReleased(event.joystick.number, event.joystick.button);
        return false;
    case EET_APPLICATION:
        if (event.application.code == EAC_QUIT || event.application.code == EAC_RESTART) {
            m_request = event.application.code;
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace marrow::states
