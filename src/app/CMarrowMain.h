#pragma once
#include <memory>
#include <string>

#include "app/CFramePacer.h"
#include "app/CGameMain.h"
#include "app/CMarrowSuperReceiver.h"
#include "io/CFolderWatcher.h"

namespace marrow {

// Engine version the application was built against; the device compares it with its own.
inline constexpr const char* kEngineVersion = "0.7";
// The product's own version, shown in the caption and by --version.
inline constexpr const char* kProductVersion = "1.2.0";
// The window caption: product title and version.
inline constexpr const char16_t* kWindowCaption = u"Marrow 1.2.0";

// The application's game main: creates the device from the settings, the super receiver, and
// starts the script state.
class CMarrowMain : public kiln::game::CGameMain {
public:
    CMarrowMain();
    ~CMarrowMain() override;

    int init() override;
    void update() override;
    void shutdown() override;
    kiln::game::CGameState* createState(int id) override;

    // `marrow --watch`: restart the scripts (as CTRL+R does) when a file under the game
    // folder is saved, and say which. Set before init.
    void setWatching(bool watching) { m_watching = watching; }

    // The pacing of a headless run (null when a window paces the frames).
    const CFramePacer* getFramePacer() const { return m_framePacer.get(); }

private:
    std::unique_ptr<CMarrowSuperReceiver> m_superReceiver;
    std::unique_ptr<CFramePacer> m_framePacer;
    bool m_watching = false;
    std::unique_ptr<kiln::io::CFolderWatcher> m_watcher;
};

// The game folder of the working directory: "marrow/main.lua" or "marrow/info.pak", found
// by the file system's rules (any letter case). Returns false, with a log line naming what
// is missing, when neither exists.
bool checkGameFolder(kiln::io::IFileSystem* fileSystem);

} // namespace marrow
