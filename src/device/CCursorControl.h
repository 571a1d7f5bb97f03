#pragma once
#include <array>
#include <cstdint>

#include "device/ICursorControl.h"

struct SDL_Window;

namespace brindle {

// The cursor of the device's window. Positions are client pixels; without a window (headless)
// the control only remembers what was set. The button bytes are kept by the message pump.
class CCursorControl : public kiln::ICursorControl {
public:
    CCursorControl(const kiln::Size2i& windowSize, SDL_Window* window);

    void setVisible(bool visible) override;
    bool isVisible() const override { return m_visible; }
    void setPosition(int x, int y) override;
    void setPosition(const kiln::Pos2i& p) override { setPosition(p.x, p.y); }
    void setPosition(float x, float y) override;
    void setPosition(const kiln::Pos2f& p) override { setPosition(p.x, p.y); }
    kiln::Pos2i getPosition() override;
    kiln::Pos2f getRelativePosition() override;
    bool isButtonDown(int button) const override;

    void setWindowSize(const kiln::Size2i& size);
    void setButtonDown(int button, bool down);

private:
    void updatePosition();

    int m_x = 0, m_y = 0;
    int m_width = 0, m_height = 0;
    float m_invWidth = 0.f, m_invHeight = 0.f;
    bool m_visible = true;
    SDL_Window* m_window;
    std::array<uint8_t, 3> m_buttons{};
};

} // namespace brindle
