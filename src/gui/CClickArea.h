/*
 * A GUI element that turns mouse presses and releases inside its area into area events for its
 * parent and consumes them; every other event goes to the base class.
 */
#pragma once
#include "gui/IGUIClickArea.h"

namespace brindle::gui {

using namespace kiln::gui;

class CClickArea : public IGUIClickArea {
public:
    CClickArea(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect)
        : IGUIClickArea(environment, parent, id, rect, EGUIET_CLICK_AREA) {}

    bool OnEvent(const kiln::event::SEvent& event) override {
        using namespace kiln::event;
        // Mouse kinds 0..5 (three presses, three releases) map to area events 32, 36, 34, 31, 35, 33.
        static const int32_t kinds[6] = {EGET_AREA_LEFT_PRESSED,  EGET_AREA_RIGHT_PRESSED,  EGET_AREA_MIDDLE_PRESSED,
                                         EGET_AREA_LEFT_RELEASED, EGET_AREA_RIGHT_RELEASED, EGET_AREA_MIDDLE_RELEASED};
        if (event.type == EET_MOUSE && event.mouse.kind >= EMK_LEFT_PRESSED && event.mouse.kind <= EMK_MIDDLE_RELEASED) {
            // kinds is indexed by the mouse kind itself, so the range test above keeps the index
            // within 0..5.
            raiseToParent(kinds[event.mouse.kind]);
            return true;
        }
        return IGUIClickArea::OnEvent(event);
    }
};

} // namespace brindle::gui
