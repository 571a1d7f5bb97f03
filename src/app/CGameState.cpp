#include "app/CGameState.h"

namespace kiln::game {

int CGameState::checkDevice(IBrindleDevice* device) {
    m_device = device;
    if (!device) {
        m_message = "No Brindle device available!";
        return 1;
    }
    m_videoDriver = device->getVideoDriver();
    m_guiEnvironment = device->getGUIEnvironment();
    m_sceneManager = device->getSceneManager();
    // Audio and joysticks are created here on first request; a game can run without them.
    m_audioDriver = device->getAudioDriver();
    m_joystickDriver = device->getJoystickDriver();
    if (!m_videoDriver || !m_guiEnvironment || !m_sceneManager) {
        m_message = "Unable to load Brindle devices!";
        return 1;
    }
    return 0;
}

} // namespace kiln::game
