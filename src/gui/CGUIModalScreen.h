/*
 * Declares the modal overlay; m_lastEvent keeps a copy of the latest swallowed mouse or key event,
 * which getLastEvent returns by reference.
 */
#pragma once
#include "gui/IGUIModalScreen.h"

namespace brindle::gui {

using namespace kiln::gui;

class CGUIModalScreen : public IGUIModalScreen {
public:
    CGUIModalScreen(IGUIEnvironment* environment, IGUIElement* parent, int32_t id);

    void updateAbsolutePosition() override;
    void draw() override;
    bool OnEvent(const kiln::event::SEvent& event) override;
    const kiln::event::SEvent& getLastEvent() const override { return m_lastEvent; }

private:
    kiln::event::SEvent m_lastEvent;
};

} // namespace brindle::gui
