#pragma once
#include "gui/IGUIElement.h"

namespace kiln::gui {

// The tooltip layer: a parentless element over the screen that lists the tooltips shown while
// their elements are hovered. It does not own them (each element owns its tooltip); events that
// reach it continue into the main tree through its forwarder, the root.
class IGUIHoverParent : public IGUIElement {
public:
    IGUIHoverParent(IGUIEnvironment* environment, const Rect2i& rectangle, IGUIElement* root)
        : IGUIElement(environment, nullptr, -1, rectangle) {
        setEventForwarder(root);
    }
    ~IGUIHoverParent() override {
        for (IGUIElement* child : m_children)
            child->detachFromParent();
        m_children.clear();
    }
    // Listed without a reference.
    void addChild(IGUIElement* child) override {
        if (child)
            m_children.push_back(child);
    }
    void hideAll() {
        for (IGUIElement* child : m_children)
            child->setVisible(false);
    }
};

} // namespace kiln::gui
