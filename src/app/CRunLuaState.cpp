#include "app/CRunLuaState.h"

#include <algorithm>

#include "app/DefaultSkin.h"
#include "app/StateIds.h"
#include "audio/IAudioDriver.h"
#include "core/CEventSubscriberList.h"
#include "core/ILogger.h"
#include "device/IOSOperator.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUISkin.h"
#include "io/IFileSystem.h"
#include "script/CLuaManager.h"
#include "video/IVideoDriver.h"
#include "video/content/FontFactory.h"
#include "video/content/IGUIFont.h"

namespace marrow::states {

using namespace kiln::event;

namespace {
constexpr const char* kGameFont = "$GAME_RESOURCES$/marrow/font.fnt";
}

CRunLuaState::CRunLuaState() { lua::clearInputSnapshot(); }

CRunLuaState::~CRunLuaState() {
    // The host's destructor calls the game's gameClose before the Lua state closes.
    m_luaManager.reset();
    kiln::dropAndNull(m_consoleFont);
    // The next game (after a restart) starts with an empty GUI.
    if (auto* gui = dynamic_cast<kiln::gui::IGUIEnvironment*>(m_guiEnvironment))
        gui->clear();
    // SEAM(scene): remove all children of the scene's root node once the scene manager offers
    // it. The receiver base unsubscribes afterwards.
}

int CRunLuaState::init() {
    // Until the state is subscribed, events come straight here.
    m_device->setEventReceiver(this);
    dropChangedContent();
    setUpAudio();
    m_request = ER_NONE;
    loadConsoleFont();
    m_luaManager = std::make_unique<lua::CLuaManager>();
    m_starting = true;
    m_luaManager->init(m_device); // opens the script state, registers the libraries, runs main.lua
    m_luaManager->gameInit();
    m_starting = false;
    return kiln::game::ESIR_SUCCESS;
}

void CRunLuaState::dropChangedContent() {
    // The video driver goes first: fonts load their packages through it.
    if (auto* driver = dynamic_cast<kiln::video::IVideoDriver*>(m_device->getVideoDriver()))
        driver->dropChangedFiles();
    if (auto* gui = dynamic_cast<kiln::gui::IGUIEnvironment*>(m_guiEnvironment))
        gui->dropChangedFiles();
    if (m_audioDriver)
        static_cast<kiln::audio::IAudioDriver*>(m_audioDriver)->dropChangedFiles();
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

void CRunLuaState::loadConsoleFont() {
    auto* driver = dynamic_cast<kiln::video::IVideoDriver*>(m_device->getVideoDriver());
    // The skin's pictures are the engine's default package until the game sets its own (a
    // restart starts from it again).
    auto* gui = dynamic_cast<kiln::gui::IGUIEnvironment*>(m_guiEnvironment);
    if (gui)
        if (kiln::IOSOperator* os = m_device->getOSOperator())
            loadDefaultSkin(*gui, os->getModuleFileName());
    // marrow/font.fnt is optional: without it, one line says so instead of the loaders' two
    // "could not open" errors.
    kiln::io::IFileSystem* fs = m_device->getFileSystem();
    kiln::io::IReadFile* probe = fs ? fs->createAndOpenFile(kGameFont) : nullptr; // the loaders' own lookup
    if (probe)
        probe->drop();
    if (fs && !probe) {
        kiln::logText("No marrow/font.fnt in the game: text uses the built-in font.", kiln::ELL_INFORMATION);
        kiln::dropAndNull(m_consoleFont);
        if (driver)
            m_consoleFont = brindle::gui::createBuiltInFont(driver);
        return;
    }
    // The game's font comes through the GUI's font cache and becomes the skin's font.
    if (gui) {
        if (kiln::gui::IGUIFont* font = gui->getFont(kGameFont))
            if (kiln::gui::IGUISkin* skin = gui->getSkin())
                skin->setFont(font);
    }
    if (!driver)
        return;
    kiln::dropAndNull(m_consoleFont);
    m_consoleFont = brindle::gui::createFontFromName(driver, kGameFont);
    // A game without its own font keeps the built-in one: the console, and the error screen
    // in it, must stay readable.
    if (!m_consoleFont)
        m_consoleFont = brindle::gui::createBuiltInFont(driver);
}

int CRunLuaState::update(float dt) {
    if (!m_device->run() || !m_device->getVideoDriver() || m_request == ER_QUIT)
        return ESID_QUIT;
    m_luaManager->frameUpdate(dt);
    return m_request;
}

void CRunLuaState::render() {
    if (!m_device->run() || !m_device->getVideoDriver() || m_request == ER_QUIT)
        return;
    // The null driver of a headless run and the real drivers implement the whole driver;
    // anything less (a bare device facet) draws nothing but still runs the game's frameRender.
    auto* driver = dynamic_cast<kiln::video::IVideoDriver*>(m_device->getVideoDriver());
    if (driver) {
        driver->beginScene(true, true, 0xFF000000);
        driver->setTransform(kiln::video::ETS_WORLD, kiln::video::Matrix4());
        driver->setMaterial(kiln::video::Material());
    }
    m_luaManager->frameRender();
    if (driver) {
        drawPrintConsole();
        if (auto* gui = dynamic_cast<kiln::gui::IGUIEnvironment*>(m_guiEnvironment)) {
            m_luaManager->setDrawing(true);
            gui->drawAll();
            m_luaManager->setDrawing(false);
        }
        // The error screen promised a screenshot: this frame is the first that shows it.
        if (m_luaManager->takeErrorScreenshotRequest())
            driver->writeScreenshot("", nullptr);
        driver->endScene();
    }
}

void CRunLuaState::drawPrintConsole() {
    kiln::video::IDeviceVideoDriver* driver = m_device->getVideoDriver();
    if (!m_consoleFont || !m_luaManager || !driver)
        return;
    m_console.draw(m_consoleFont, m_luaManager->getPrintList(), m_luaManager->getPrintListGeneration(),
                   driver->getRenderScreenSize());
}

bool CRunLuaState::onMouse(const SEvent::Mouse& m) {
    auto& snap = inputSnapshot();
    switch (m.kind) {
    case EMK_LEFT_PRESSED:
    case EMK_RIGHT_PRESSED:
    case EMK_MIDDLE_PRESSED: {
        const int button = m.kind - EMK_LEFT_PRESSED;
        snap.mouseDown[static_cast<size_t>(button)] = 1;
        m_luaManager->mouseButton(m.x, m.y, button, m.clicks);
        return true;
    }
    case EMK_LEFT_RELEASED:
    case EMK_RIGHT_RELEASED:
    case EMK_MIDDLE_RELEASED:
        snap.mouseDown[static_cast<size_t>(m.kind - EMK_LEFT_RELEASED)] = 0;
        return true;
    case EMK_MOVED:
        m_luaManager->setMousePosition(m.x, m.y);
        return false;
    case EMK_WHEEL: {
        // Button 3 is the wheel turned down (towards the user), 4 up; the second wheel only
        // counts when the first did not move.
        const float w = m.wheel != 0.f ? m.wheel : m.wheel2;
        if (w < 0.f)
            m_luaManager->mouseButton(m.x, m.y, 3, 1);
        else if (w > 0.f)
            m_luaManager->mouseButton(m.x, m.y, 4, 1);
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
        m_luaManager->keyPress(k.keyCode);
        return false;
    case EKK_RELEASED:
        if (inTable)
            snap.keyDown[static_cast<size_t>(k.keyCode)] = 0;
        return false;
    case EKK_CHARACTER:
        m_luaManager->keyCharacter(k.character);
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
            m_luaManager->joystickButtonPressed(event.joystick.number, event.joystick.button);
        else if (event.joystick.kind == EJK_BUTTON_RELEASED)
            m_luaManager->joystickButtonReleased(event.joystick.number, event.joystick.button);
        return false;
    case EET_APPLICATION:
        if (event.application.code == EAC_QUIT || event.application.code == EAC_RESTART) {
            m_request = event.application.code;
            return true;
        }
        return false;
    case EET_GUI:
        // A component's callback (a click faked in main.lua) runs like one raised later.
        // (Never once this state is a subscriber: the list would offer the event back here.)
        if (m_starting)
            if (CEventSubscriberList* list = CEventSubscriberList::getGlobal()) {
                const auto& subscribers = list->getSubscribers();
                if (std::find(subscribers.begin(), subscribers.end(), this) == subscribers.end())
                    return list->OnEvent(event);
            }
        return false;
    default:
        return false;
    }
}

} // namespace marrow::states
