/*
 * Declares a scroll bar element that runs horizontally or vertically, with a position, a maximum,
 * small and large steps, two arrow buttons and a thumb. Its pictures come through a
 * CGUISkinStates. The along helper turns any point into its coordinate on the bar's axis, so one
 * code path serves both orientations.
 */
#pragma once
#include "gui/CGUISkinStates.h"
#include "gui/IGUIScrollBar.h"

namespace brindle::gui {

using namespace kiln::gui;
class CGUIButton;

class CGUIScrollBar : public IGUIScrollBar {
public:
    CGUIScrollBar(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect,
                  bool horizontal);

    bool OnEvent(const kiln::event::SEvent& event) override;
    void draw() override;
    void updateAbsolutePosition() override;

    void setMax(int32_t max) override;
    int32_t getMax() const override { return m_max; }
    void setPos(int32_t pos) override;
    int32_t getPos() const override { return m_pos; }
    void setSmallStep(int32_t step) override { m_smallStep = step; }
    int32_t getSmallStep() const override { return m_smallStep; }
    void setLargeStep(int32_t step) override { m_largeStep = step; }
    int32_t getLargeStep() const override { return m_largeStep; }
    bool isHorizontal() const override { return m_horizontal; }
    bool isDragging() const { return m_dragging; }
    // The thumb on screen.
    kiln::Rect2i getThumbRect() const;

private:
    // Track start and length along the bar, between the arrow buttons.
    int32_t trackStart() const;
    int32_t trackLength() const;
    int32_t thumbLength() const;
    // Gives x for a horizontal bar and y for a vertical one.
    int32_t along(const kiln::Pos2i& p) const { return m_horizontal ? p.x : p.y; }
    void change(int32_t pos, bool raise);
    void placeButtons();

    bool m_horizontal;
    // These are the defaults until a setter runs. The inline step setters store any value as
    // given, zero and negative included, with no range check.
    int32_t m_pos = 0, m_max = 100, m_smallStep = 2, m_largeStep = 20;
    bool m_dragging = false;
    bool m_thumbHovered = false;
    CGUIButton* m_up = nullptr;
    CGUIButton* m_down = nullptr;
    // The sprite states for the bar's parts. CGUISkinStates::update must run before they are read,
    // so that they follow the skin's current package.
    CGUISkinStates m_states;
};

} // namespace brindle::gui
