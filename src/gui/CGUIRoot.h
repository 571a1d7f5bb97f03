#pragma once
#include "gui/IGUILayout.h"

namespace kiln::gui {

// The root of the tree: a layout over the screen that hands the GUI events climbing out of the
// tree to the user's receiver.
class CGUIRoot : public IGUILayout {
public:
    CGUIRoot(IGUIEnvironment* environment, const Rect2i& screen) : IGUILayout(environment, nullptr, 0, screen) {}

    bool OnEvent(const event::SEvent& event) override {
        if (event.type == event::EET_GUI && m_userReceiver && event.gui.caller != this)
            return m_userReceiver->OnEvent(event);
        return false;
    }
    void setUserReceiver(event::IEventReceiver* receiver) { m_userReceiver = receiver; }

private:
    event::IEventReceiver* m_userReceiver = nullptr;
};

} // namespace kiln::gui
