#pragma once
#include "gui/IGUIElement.h"
#include "video/VideoTypes.h"

namespace brindle::gui {

using namespace kiln::gui;

// Fades its area from a colour to clear (fade in) or from clear to the colour (fade out).
class CGUIInOutFader : public IGUIElement {
public:
    CGUIInOutFader(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect)
        : IGUIElement(environment, parent, id, rect) {}

    void draw() override;
    void fadeIn(uint32_t ms) { start(ms, true); }
    void fadeOut(uint32_t ms) { start(ms, false); }
    // True once the fade has run its time (and before any fade).
    bool isReady() const;
    void setColor(kiln::video::ArgbColor color) { m_color = color; }
    // Alpha of the colour now, 0..255.
    uint32_t currentAlpha() const;

private:
    void start(uint32_t ms, bool in);

    kiln::video::ArgbColor m_color = 0xFF000000;
    uint32_t m_start = 0, m_duration = 0;
    bool m_in = true;
    bool m_started = false;
};

} // namespace brindle::gui
