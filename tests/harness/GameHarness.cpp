/*
 * This harness runs a game from a copy of its folder in a scratch directory named after the case
 * and the process ID, with a generated or kept config. The process's working directory is switched
 * to that folder for the run. A step timer advances 1/60 s per frame, and every line the game
 * prints through Lua is collected. Tests advance the game with `runFrames`, feed input through the
 * device's event queue, and query the collected lines. The destructor shuts the game down,
 * restores the working directory and deletes the folder unless `MARROW_KEEP_GAME_RUNS` is set.
 */
#include "harness/GameHarness.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "app/CMarrowMain.h"
#include "app/DeviceFactories.h"
#include "core/ITimer.h"
#include "device/IBrindleDevice.h"
#include "script/CLuaManager.h"

namespace marrow::testing {

namespace fs = std::filesystem;

// Frame times advance exactly 1/60 s per frame, so runs do not depend on the machine's speed.
class CGameHarness::CStepTimer : public kiln::ITimer {
public:
    // Milliseconds are truncated: after one step, 1.01666… s gives 1016.
    uint32_t getTime() const override { return static_cast<uint32_t>(m_seconds * 1000.0); }
    double getTimeSeconds() const override { return m_seconds; }
    void step() { m_seconds += 1.0 / 60.0; }

private:
    double m_seconds = 1.0;
};

// The game comes from `options.sourceFolder` when it is set, otherwise from
// `tests/games/<caseName>` under the source tree.
CGameHarness::CGameHarness(const std::string& caseName, const SGameOptions& options) {
    const fs::path source = options.sourceFolder.empty()
                                ? fs::path(MARROW_SOURCE_DIR) / "tests" / "games" / caseName
                                : fs::path(options.sourceFolder);
    // One folder per process: CTest runs test cases in parallel processes, and two of them
    // may run the same game.
    const fs::path root =
        fs::path(MARROW_BINARY_DIR) / "games-run" / (caseName + "-" + std::to_string(static_cast<long>(getpid())));
    std::error_code ec;
    // This clears a leftover folder with the same name and process ID. The error-code form keeps a
    // failure from throwing.
    fs::remove_all(root, ec);
    fs::create_directories(root);
    // A missing source folder is not an error: the game then runs from a folder holding only the
    // config.
    if (fs::exists(source))
        fs::copy(source, root, fs::copy_options::recursive);
    // The game's own config is kept unless the test asks to replace it or the game has none.
    if (options.replaceConfig || !fs::exists(root / "marrow.cfg")) {
        std::ofstream cfg(root / "marrow.cfg");
        cfg << "settings\n{\n\tscreenWidth = " << options.width << ";\n\tscreenHeight = " << options.height
            << ";\n\tfullscreen = 0;\n\tdriver = " << options.driver
            << ";\n\theadlessFrameRate = 0;\n}\n"; // the step timer sets the pace
    }
    // The absolute path is taken before the working directory changes, so the destructor can still
    // find the folder when the binary directory is given as a relative path.
    m_root = fs::absolute(root).string();
    m_oldCwd = fs::current_path().string();
    // The working directory is changed before `init`, so the game's relative paths resolve inside
    // the run folder.
    fs::current_path(root);

    // No sound card on test machines: OpenAL's null output, unless the test chose an output.
    if (!std::getenv("ALSOFT_CONF") && !std::getenv("ALSOFT_DRIVERS"))
        setenv("ALSOFT_DRIVERS", "null", 1);
    // The observer captures `this`, so the destructor removes it before the harness goes away.
    lua::CLuaManager::setPrintObserver([this](const std::string& line) { m_lines.push_back(line); });
    m_timer = new CStepTimer();
    installDeviceFactories(); // as the process entry does
    m_main = std::make_unique<CMarrowMain>();
    // The timer must be set before `init`, so the game starts on stepped time.
    m_main->setTimer(m_timer);
    m_main->init();
}

// The game is shut down before the print observer and the timer are removed, since it may still
// print or read the time while stopping.
CGameHarness::~CGameHarness() {
    shutdown();
    // No sound card on test machines: OpenAL's null output, unless the test chose an output.
    if (!std::getenv("ALSOFT_CONF") && !std::getenv("ALSOFT_DRIVERS"))
        setenv("ALSOFT_DRIVERS", "null", 1);
    lua::CLuaManager::setPrintObserver(nullptr);
    kiln::dropAndNull(m_timer);
    std::error_code ec;
    // The error-code form keeps a failed directory change from throwing out of the destructor.
    fs::current_path(m_oldCwd, ec);
    if (!std::getenv("MARROW_KEEP_GAME_RUNS"))
        fs::remove_all(m_root, ec);
}

// This can be called before the destructor; once `m_main` is reset, later calls return at once.
void CGameHarness::shutdown() {
    if (!m_main)
        return;
    m_main->shutdown();
    m_main.reset();
}

// The timer steps before each update, so every frame sees time 1/60 s later. The loop returns
// false as soon as the game stops, even partway through the count.
bool CGameHarness::runFrames(int count) {
    for (int i = 0; i < count; ++i) {
        if (!isRunning())
            return false;
        m_timer->step();
        m_main->update();
    }
    return isRunning();
}

bool CGameHarness::isRunning() const {
    return m_main && m_main->isRunning();
}

kiln::IBrindleDevice* CGameHarness::device() const {
    return m_main ? m_main->getDevice() : nullptr;
}

// When there is no device, the event is silently dropped.
void CGameHarness::postEvent(const kiln::event::SEvent& event) {
    if (kiln::IBrindleDevice* d = device())
        d->postEventFromUser(event);
}

// Each UTF-16 unit becomes one character key event, with the code unit also used as the key code.
void CGameHarness::typeText(const std::u16string& text) {
    for (char16_t c : text) {
        kiln::event::SEvent e(kiln::event::EET_KEY);
        e.key.kind = kiln::event::EKK_CHARACTER;
        e.key.character = c;
        e.key.keyCode = c;
        postEvent(e);
    }
}

// The same event is posted twice, first as a press and then, with only its kind changed, as a
// release.
void CGameHarness::pressKey(int keyCode, bool control) {
    kiln::event::SEvent e(kiln::event::EET_KEY);
    e.key.keyCode = keyCode;
    e.key.control = control ? 1 : 0;
    e.key.kind = kiln::event::EKK_PRESSED;
    postEvent(e);
    e.key.kind = kiln::event::EKK_RELEASED;
    postEvent(e);
}

bool CGameHarness::printed(const std::string& line) const {
    return count(line) > 0;
}

// Only whole lines that match exactly are counted.
int CGameHarness::count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : m_lines)
        n += l == line;
    return n;
}

// A line shorter than the prefix never matches, and an empty prefix matches every line.
std::vector<std::string> CGameHarness::linesStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : m_lines)
        if (l.compare(0, prefix.size(), prefix) == 0)
            out.push_back(l);
    return out;
}

// Each collected line is followed by a newline, including the last.
std::string CGameHarness::transcript() const {
    std::string out;
    for (const std::string& l : m_lines)
        out += l + "\n";
    return out;
}

} // namespace marrow::testing
