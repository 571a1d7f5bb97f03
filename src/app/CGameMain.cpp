#include "app/CGameMain.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/CEventSubscriberList.h"
#include "core/ILogger.h"
#include "device/IOSOperator.h"
#include "io/IFileSystem.h"

namespace kiln::game {

using event::CEventSubscriberList;

CGameMain::CGameMain() {
    if (!CEventSubscriberList::getGlobal()) {
        CEventSubscriberList::setGlobal(new CEventSubscriberList());
        m_ownsSubscriberList = true;
    }
}

CGameMain::~CGameMain() {
    // The state goes first: its receiver leaves the list it is subscribed to.
    m_state.reset();
    // Only the game main that made the list destroys it, so a second one never pulls the list
    // away from the first.
    if (m_ownsSubscriberList) {
        delete CEventSubscriberList::getGlobal();
        CEventSubscriberList::setGlobal(nullptr);
    }
}

void CGameMain::shutdown() { m_state.reset(); }

void CGameMain::setState(int id) {
    m_state.reset();
    if (id == 1) {
        m_running = false;
        return;
    }
    m_state.reset(createState(id));
    if (!m_state) {
        trace("\nERROR: CGameMain::setState(), state factory returned NULL state\n");
        logFormat(ELL_ERROR, "No game state exists for id %d.", id);
        m_running = false;
        return;
    }
    if (m_state->checkDevice(m_device) != 0) {
        trace("\nERROR: CGameMain::setState(), state init failed:\n%s\n", m_state->getMessage().c_str());
        logFormat(ELL_ERROR, "The game could not start: %s", m_state->getMessage().c_str());
        m_running = false;
        return;
    }
    for (;;) {
        m_state->preInit();
        const int r = m_state->init();
        if (r == ESIR_TRY_AGAIN)
            continue;
        if (r == ESIR_FAILED) {
            trace("\nERROR: CGameMain::setState(), state init failed:\n%s\n", m_state->getMessage().c_str());
            logFormat(ELL_ERROR, "The game could not start: %s", m_state->getMessage().c_str());
            m_running = false;
            return;
        }
        break;
    }
    CEventSubscriberList* list = CEventSubscriberList::getGlobal();
    m_state->subscribe(list);
    m_device->setEventReceiver(list);
}

void CGameMain::update() {
    if (!m_state || !m_device) {
        m_running = false;
        return;
    }
    if (!m_device->run()) {
        m_running = false;
        return;
    }

    // The first frame and a timer that went back both give dt = 0; timing resumes from there.
    ITimer* timer = m_timer ? m_timer : m_device->getTimer();
    const double now = timer ? timer->getTimeSeconds() : 0.0;
    if (m_lastTime == 0.0 || now < m_lastTime)
        m_lastTime = now;
    const float dt = static_cast<float>(now - m_lastTime);
    m_lastTime = now;

    if (audio::IDeviceAudioDriver* audio = m_device->getAudioDriverIfCreated())
        audio->update();

    const bool active = m_device->isWindowActive();
    int next = 0;
    if (dt > 0.f) {
        next = m_state->update(dt);
        onFrame(dt);
        // An inactive full-screen window is not drawn; an inactive window still is.
        video::IDeviceVideoDriver* driver = m_device->getVideoDriver();
        if (active || (driver && !driver->isFullscreen()))
            if (m_state) // update may not remove the state, but be safe against a derived one
                m_state->render();
    }
    if (!active && m_sleepWhenInactive)
        std::this_thread::sleep_for(std::chrono::milliseconds(kInactiveSleepMs));
    m_device->updateNetworkDevices();
    if (CEventSubscriberList* list = CEventSubscriberList::getGlobal())
        list->flush();
    if (next != 0)
        setState(next);
}

bool CGameMain::checkRequiredFiles(const char* const* names) {
    if (!names || !m_device)
        return true;
    for (; *names; ++names) {
        if (io::IFileSystem* fs = m_device->getFileSystem()) {
            if (io::IReadFile* file = fs->createAndOpenFile(*names)) {
                file->drop();
                continue;
            }
        } else if (FILE* f = std::fopen(*names, "rb")) { // no file system: the game root on disk
            std::fclose(f);
            continue;
        }
        const std::string text = std::string("File is missing: ") + *names + ", please re-install.";
        if (IOSOperator* os = m_device->getOSOperator())
            os->showMessageBox(u"Error", textToWide(text), 0);
        else
            logText(text.c_str(), ELL_ERROR);
        return false;
    }
    return true;
}

} // namespace kiln::game
