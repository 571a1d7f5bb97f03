#pragma once
#include <memory>

#include "app/CGameState.h"
#include "script/ScriptInput.h"

namespace marrow::lua {
class CLuaManager;
}

namespace marrow::states {

// What scripts can ask about the keyboard and mouse (brindle.isKeyPressed and
// isMouseButtonPressed read it). Process-wide; cleared by every new script state.
using lua::SInputSnapshot;
using lua::inputSnapshot;

// The script state: brings up the script host, hands it every frame and input event, and
// ends the game (quit) or starts it afresh (restart) on request.
class CRunLuaState : public kiln::game::CGameState {
public:
    enum ERequest : int { ER_NONE = 0, ER_QUIT = 1, ER_RESTART = 2 };

    CRunLuaState();
    ~CRunLuaState() override;

    int init() override;
    int update(float dt) override;
    void render() override;
    bool OnEvent(const kiln::event::SEvent& event) override;

    int getRequest() const { return m_request; }
    lua::CLuaManager* getLuaManager() const { return m_luaManager.get(); }

private:
    // Sound folder, silence and the default levels for the game about to start.
    void setUpAudio();
    bool onMouse(const kiln::event::SEvent::Mouse& mouse);
    bool onKey(const kiln::event::SEvent::Key& key);

    // Draws the print console, newest line at the bottom, through the GUI skin's font.
    void drawPrintConsole();

    int m_request = ER_NONE;
    std::unique_ptr<lua::CLuaManager> m_luaManager;
};

} // namespace marrow::states
