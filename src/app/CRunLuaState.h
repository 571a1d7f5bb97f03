#pragma once
#include <array>
#include <cstdint>

#include "app/CGameState.h"

namespace marrow::states {

// What scripts can ask about the keyboard and mouse: a byte per key code and per mouse button
// (0 left, 1 right, 2 middle), 1 while down. Process-wide; cleared by every new script state.
struct SInputSnapshot {
    std::array<uint8_t, 256> keyDown{};
    std::array<uint8_t, 3> mouseDown{};
};
SInputSnapshot& inputSnapshot();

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

private:
    // Sound folder, silence and the default levels for the game about to start.
    void setUpAudio();
    bool onMouse(const kiln::event::SEvent::Mouse& mouse);
    bool onKey(const kiln::event::SEvent::Key& key);

    // ---- script host ---------------------------------------------------------------------
    // The calls into the script host. They do nothing until the host is attached here; each
    // becomes a call of the host's callback of the same name.
    void hostStart() {}
    void hostStop() {}
    void hostFrameUpdate(float dt) {}
    void hostFrameRender() {}
    void hostSetMousePosition(int x, int y) {}
    void hostMouseButton(int x, int y, int button, int count) {}
    void hostKeyPress(int key) {}
    void hostKeyCharacter(int character) {}
    void hostJoystickButtonPressed(int joystick, int button) {}
    void hostJoystickButtonReleased(int joystick, int button) {}

    int m_request = ER_NONE;
};

} // namespace marrow::states
