/*
 * Starts the application and runs its frames. init creates the device, checks the game folder,
 * copies the window, driver and network settings out of marrow.cfg, creates the window, an
 * optional folder watcher and the super receiver, then enters the script state. update turns saved
 * files into a restart event on the global subscriber list before the base update, then paces
 * headless frames. shutdown runs the base shutdown before dropping the receiver and the device;
 * the destructor calls it too. createState maps a state id to a new state, or null for an unknown
 * id.
 */
#include "app/CMarrowMain.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "app/CRunLuaState.h"
#include "app/CSystemConfig.h"
#include "app/StartupSettings.h"
#include "net/udp/NatPunchthrough.h"
#include "app/StateIds.h"
#include "core/CEventSubscriberList.h"
#include "core/ILogger.h"
#include "device/CDeviceSDL.h"
#include "device/IOSOperator.h"
#include "io/IFileSystem.h"
#include "script/ScriptWarnings.h"

namespace marrow {

bool checkGameFolder(kiln::io::IFileSystem* fileSystem) {
    // A folder made on Windows may spell these names in any case ("Marrow/Main.lua").
    if (fileSystem && (fileSystem->existFile("marrow/main.lua", false) || fileSystem->existFile("marrow/info.pak", false)))
        return true;
    // If getcwd fails, the message names "." instead of the real folder.
    char cwd[PATH_MAX] = ".";
    if (!getcwd(cwd, sizeof cwd))
        cwd[0] = '.', cwd[1] = 0;
    kiln::logFormat(kiln::ELL_ERROR,
                    "The game is missing: neither %s/marrow/main.lua nor %s/marrow/info.pak exists. "
                    "Start the engine in the game's folder or give the folder as its argument (marrow path/to/game).",
                    cwd, cwd);
    // Someone starting from an empty folder learns the two files a game needs.
    kiln::logText("To start a new game here, create marrow/main.lua, for example with the line\n"
                  "    hook.add(\"frameRender\", function() video.renderText(\"Hello\", 10, 10) end)\n"
                  "and marrow.cfg with the window's settings:\n"
                  "    settings { screenWidth = 800; screenHeight = 600; fullscreen = 0; driver = OpenGL; }\n"
                  "(docs/getting-started.md walks through a first game).",
                  kiln::ELL_ERROR);
    return false;
}

CMarrowMain::CMarrowMain() = default;

CMarrowMain::~CMarrowMain() { CMarrowMain::shutdown(); }

int CMarrowMain::init() {
    // A failed creation or a missing game folder returns 1. In the second case the device stays
    // held until shutdown drops it.
    m_device = brindle::createDevice(kEngineVersion, nullptr);
    if (!m_device)
        return 1;
    if (!checkGameFolder(m_device->getFileSystem()))
        return 1;

    // The settings are read once, before the window exists, and not kept.
    kiln::Size2i screenSize;
    bool fullscreen = false;
    kiln::stringc driver;
    int headlessFrameRate = 0;
    {
        // The config lives only in this block. Each value is copied out first, so nothing refers
        // to it once the window is created.
        const settings::CSystemConfig config(m_device->getFileSystem(), "marrow.cfg");
        screenSize = config.getScreenSize();
        fullscreen = config.isFullscreen();
        driver = kiln::wideToNarrow(config.getDriver());
        headlessFrameRate = config.getHeadlessFrameRate();
        kiln::net::setDefaultNatPunchthroughServer(config.getNatPunchthroughServer());
        kiln::lua::setScriptWarningsEnabled(config.areScriptWarningsOn());
    }
    // The driver type must be set before the headless test below and before createWindow uses it.
    m_device->setDriverType(settings::driverTypeFromName(driver));
    // A window paces its frames by the display; a headless run (a dedicated server) by this.
    if (m_device->getDriverType() == 0)
        m_framePacer = std::make_unique<CFramePacer>(headlessFrameRate);
    m_device->createWindow(screenSize, 32, fullscreen, false, true, 101);

    // The $USERDATA$ alias exists only when the device has both an OS operator and a file system.
    if (kiln::IOSOperator* os = m_device->getOSOperator()) {
        if (kiln::io::IFileSystem* fs = m_device->getFileSystem())
            fs->setAlias("$USERDATA$", os->getUserDataFolder("Marrow"));
    }

    // Watching applies only when setWatching(true) ran before init. A failed getcwd leaves
    // m_watcher null, which takes the warning branch.
    if (m_watching) {
        char cwd[PATH_MAX] = ".";
        if (getcwd(cwd, sizeof cwd))
            m_watcher = std::make_unique<kiln::io::CFolderWatcher>(cwd);
        if (!m_watcher || !m_watcher->isWatching())
            kiln::logText("The game folder cannot be watched for changes (inotify); --watch is off.", kiln::ELL_WARNING);
        else
            std::printf("Watching %s: a saved file restarts the game.\n", cwd);
    }

    // The receiver is created before setState, so its keys already work while the script state
    // starts.
    m_superReceiver = std::make_unique<CMarrowSuperReceiver>(m_device);
    m_running = true;
    m_device->setWindowCaption(kWindowCaption);
    setState(states::ESID_RUN_LUA);
    return 0;
}

void CMarrowMain::update() {
    if (m_watcher && m_running) {
        const std::vector<std::string> saved = m_watcher->takeSavedFiles();
        if (!saved.empty()) {
            std::string names;
            for (const std::string& name : saved)
                names += (names.empty() ? "" : ", ") + name;
            std::printf("Changed: %s; restarting the game.\n", names.c_str());
            // The flush makes the line appear before the restart even when stdout is a pipe or a
            // file.
            std::fflush(stdout);
            // The restart goes out as an application event, the same one CRunLuaState takes as its
            // restart request. Without a global list, nothing restarts.
            if (auto* list = kiln::event::CEventSubscriberList::getGlobal()) {
                kiln::event::SEvent restart(kiln::event::EET_APPLICATION);
                restart.application.code = kiln::event::EAC_RESTART;
                list->OnEvent(restart);
            }
        }
    }
    CGameMain::update();
    // The pacer waits after the frame, and only while the main loop is still running.
    if (m_framePacer && m_running)
        m_framePacer->waitForNextFrame();
}

// States are shut down first, while the device they borrow from still exists. dropAndNull then
// leaves m_device null.
void CMarrowMain::shutdown() {
    CGameMain::shutdown();
    m_superReceiver.reset();
    kiln::dropAndNull(m_device);
}

kiln::game::CGameState* CMarrowMain::createState(int id) {
    switch (id) {
    case states::ESID_RUN_LUA:
        return new states::CRunLuaState();
    default:
        return nullptr;
    }
}

} // namespace marrow
