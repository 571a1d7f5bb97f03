#pragma once
#include <memory>

#include "app/CGameState.h"
#include "app/CPrintConsole.h"
#include "script/ScriptInput.h"

namespace marrow::lua {
class CLuaManager;
}
namespace kiln::gui {
class IGUIFont;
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
    // Draws the print list (CPrintConsole). Called by render between the game's frameRender and
    // the GUI.
    void drawPrintConsole();
    kiln::gui::IGUIFont* getConsoleFont() const { return m_consoleFont; }
    const CPrintConsole& getConsole() const { return m_console; }

private:
    // A restart keeps what the game loaded (sprite packages, textures, fonts, sounds) except
    // what changed on disk since: new art shows without restarting the program.
    void dropChangedContent();
    // Sound folder, silence and the default levels for the game about to start.
    void setUpAudio();
    // The GUI skin's default pictures and font, and the font of the print console: the game's
    // "marrow/font.fnt", else the built-in font.
    void loadConsoleFont();
    bool onMouse(const kiln::event::SEvent::Mouse& mouse);
    bool onKey(const kiln::event::SEvent::Key& key);


    int m_request = ER_NONE;
    // While main.lua and gameInit run, events come straight here (the state is not yet a
    // subscriber); GUI events go on to the subscribers, which hold the GUI library.
    bool m_starting = false;
    std::unique_ptr<lua::CLuaManager> m_luaManager;
    kiln::gui::IGUIFont* m_consoleFont = nullptr; // one reference
    CPrintConsole m_console;
};

} // namespace marrow::states
