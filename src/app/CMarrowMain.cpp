#include "app/CMarrowMain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "app/CRunLuaState.h"
#include "app/StartupSettings.h"
#include "app/StateIds.h"
#include "core/ILogger.h"
#include "device/CDeviceSDL.h"
#include "device/IOSOperator.h"

namespace marrow {

namespace {
bool isRegularFile(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

bool checkGameFolder() {
    if (isRegularFile("marrow/main.lua") || isRegularFile("marrow/info.pak"))
        return true;
    char cwd[PATH_MAX] = ".";
    if (!getcwd(cwd, sizeof cwd))
        cwd[0] = '.', cwd[1] = 0;
    kiln::logFormat(kiln::ELL_ERROR,
                    "The game is missing: neither %s/marrow/main.lua nor %s/marrow/info.pak exists. "
                    "Start the engine in the game's folder.",
                    cwd, cwd);
    return false;
}

CMarrowMain::CMarrowMain() = default;

CMarrowMain::~CMarrowMain() { CMarrowMain::shutdown(); }

int CMarrowMain::init() {
    m_device = brindle::createDevice(kEngineVersion, nullptr);
    if (!m_device)
        return 1;
    if (!checkGameFolder())
        return 1;

    const settings::SStartupSettings cfg = settings::readStartupSettings(*m_device);
    m_device->setDriverType(settings::driverTypeFromName(cfg.driver));
    m_device->createWindow(cfg.screenSize, 32, cfg.fullscreen, false, true, 101);

    if (kiln::IOSOperator* os = m_device->getOSOperator()) {
        const kiln::stringc userData = os->getUserDataFolder("Marrow");
        // The $USERDATA$ alias is set to userData here once the file system exists.
        (void)userData;
    }

    m_superReceiver = std::make_unique<CMarrowSuperReceiver>(m_device);
    m_running = true;
    m_device->setWindowCaption(kWindowCaption);
    setState(states::ESID_RUN_LUA);
    return 0;
}

void CMarrowMain::update() { CGameMain::update(); }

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
