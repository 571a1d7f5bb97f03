#pragma once
// Runs a game folder of tests/games in-process and headless (null video driver): the real
// game main, device, script host and libraries, frame by frame, with a clock that advances
// 1/60 s per frame. Tests read what the game printed (every print-console line).
//
//     marrow::testing::CGameHarness game("files");   // tests/games/files/marrow/main.lua
//     game.runFrames(5);
//     EXPECT_TRUE(game.printed("files done"));
//
// Each run works on a fresh copy of the case folder under <build>/games-run/<case>-<pid>,
// which is the working directory (and so $GAME_RESOURCES$ and $USERDATA$) while the game
// runs, and is removed afterwards (kept when MARROW_KEEP_GAME_RUNS is set). A case without
// marrow.cfg gets one selecting the null driver at 320x240, unpaced (headlessFrameRate 0).
#include <memory>
#include <string>
#include <vector>

#include "core/SEvent.h"

namespace kiln {
class IBrindleDevice;
}
namespace marrow {
class CMarrowMain;
}

namespace marrow::testing {

struct SGameOptions {
    // Driver name written to a generated marrow.cfg: "NULL" headless, "OpenGL" for a real
    // GL context (tests run with SDL_VIDEODRIVER=offscreen).
    std::string driver = "NULL";
    int width = 320;
    int height = 240;
    // A game folder outside tests/games (absolute), e.g. the demo; its run folder is named
    // after caseName all the same.
    std::string sourceFolder;
    // Write the generated marrow.cfg even when the game brings its own (run it headless).
    bool replaceConfig = false;
};

class CGameHarness {
public:
    explicit CGameHarness(const std::string& caseName, const SGameOptions& options = SGameOptions());
    // Shuts the game down (the game's gameClose runs) and restores the working directory.
    ~CGameHarness();
    CGameHarness(const CGameHarness&) = delete;
    CGameHarness& operator=(const CGameHarness&) = delete;

    // Runs up to count frames; false once the game has stopped. The first frame has dt 0 and
    // so runs no frameUpdate.
    bool runFrames(int count);
    bool isRunning() const;
    // Ends the game now (gameClose runs); later calls do nothing.
    void shutdown();

    // Input through the device, as the window would deliver it.
    void postEvent(const kiln::event::SEvent& event);
    // Key pressed then released (with CTRL held when control is set).
    void pressKey(int keyCode, bool control = false);
    void pressCtrlR() { pressKey(82, true); }
    // Typed text: one character event per UTF-16 unit, as text input delivers it.
    void typeText(const std::u16string& text);

    // Every line printed to the console so far, across restarts.
    const std::vector<std::string>& lines() const { return m_lines; }
    bool printed(const std::string& line) const;
    int count(const std::string& line) const;
    // Lines that start with prefix.
    std::vector<std::string> linesStartingWith(const std::string& prefix) const;
    // All lines joined with "\n" (for failure messages).
    std::string transcript() const;

    // The game root of this run (absolute).
    const std::string& root() const { return m_root; }
    CMarrowMain* game() const { return m_main.get(); }
    kiln::IBrindleDevice* device() const;

private:
    std::string m_root;
    std::string m_oldCwd;
    std::vector<std::string> m_lines;
    std::unique_ptr<CMarrowMain> m_main;
    class CStepTimer;
    CStepTimer* m_timer = nullptr;
};

} // namespace marrow::testing
