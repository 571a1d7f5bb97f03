// The element factories of the environment: each creates one kind under the given parent (the
// root when none) and hands the only reference to that parent.
#include "gui/CGUIButton.h"
#include "gui/CGUICheckBox.h"
#include "gui/CGUIEditBox.h"
#include "gui/CGUIEnvironment.h"
#include "gui/CGUIListBox.h"
#include "gui/CGUIModalScreen.h"
#include "gui/CGUIRadioList.h"
#include "gui/CGUIScrollBar.h"
#include "gui/CGUIStaticText.h"
#include "gui/CGUITextButton.h"
#include "gui/CGUIWindow.h"
#include "gui/CClickArea.h"
#include "gui/GUIElementUtil.h"
#include "gui/IGUIModalScreen.h"
#include "gui/IGUISkin.h"

namespace brindle::gui {

using namespace kiln;

IGUIModalScreen* CGUIEnvironment::addModalScreen(IGUIElement* parent) {
    // The screen gets id -1 and goes under the given parent or the root; the modal factories then
    // place their window inside it.
    return adopt(new CGUIModalScreen(this, parentOr(parent), -1));
}

IGUIButton* CGUIEnvironment::addButton(const Rect2i& rect, IGUIElement* parent, int32_t id, const stringw& text) {
    auto* b = new CGUIButton(this, parentOr(parent), id, normalizedRect(rect));
    // Buttons, windows and check boxes get their text after construction, while edit boxes and
    // static texts take it in the constructor.
    b->setText(text);
    return adopt(b);
}

IGUIButton* CGUIEnvironment::addTextButton(const Rect2i& rect, IGUIElement* parent, int32_t id, const stringw& text) {
    auto* b = new CGUITextButton(this, parentOr(parent), id, normalizedRect(rect));
    b->setText(text);
    return adopt(b);
}

IGUIWindow* CGUIEnvironment::addWindow(const Rect2i& rect, bool modal, const stringw& text, IGUIElement* parent,
                                       int32_t id) {
    IGUIElement* owner = parentOr(parent);
    // The window becomes a child of the new modal screen rather than of the parent, and no close
    // target is set on it.
    if (modal)
        owner = addModalScreen(owner);
    auto* w = new CGUIWindow(this, owner, id, normalizedRect(rect), false);
    w->setText(text);
    return adopt(w);
}

IGUIWindow* CGUIEnvironment::addFrame(const Rect2i& rect, IGUIElement* parent, int32_t id) {
    // Differs from addWindow only in passing true as the last constructor argument and in setting
    // no text.
    return adopt(new CGUIWindow(this, parentOr(parent), id, normalizedRect(rect), true));
}

IGUILayout* CGUIEnvironment::addLayout(const Rect2i& rect, IGUIElement* parent, int32_t id) {
    auto* layout = new IGUILayout(this, parentOr(parent), id, normalizedRect(rect));
    layout->setNoClip(true);
    return adopt(layout);
}

IGUIElement* CGUIEnvironment::addToolTip(IGUIElement* element, const stringw& text) {
    // A null element gets no tooltip, and nothing is created.
    if (!element)
        return nullptr;
    IGUIFont* font = fontOf(this, nullptr);
    const Size2i t = textSize(font, text);
    // The layer lists the frame without a reference; the element takes the creation reference.
    auto* frame = new CGUIWindow(this, m_hoverParent, -1, Rect2i(0, 0, t.width + 4, t.height + 4), true);
    auto* label = new CGUIStaticText(this, frame, -1, Rect2i(0, 0, t.width, t.height), text);
    // The label is dropped at once, which leaves the frame as its holder.
    label->drop();
    frame->sortVertically(1, true);
    element->setToolTip(frame);
    // The frame is returned directly, not through adopt.
    return frame;
}

IGUIScrollBar* CGUIEnvironment::addScrollBar(bool horizontal, const Rect2i& rect, IGUIElement* parent, int32_t id) {
    return adopt(new CGUIScrollBar(this, parentOr(parent), id, normalizedRect(rect), horizontal));
}

IGUICheckBox* CGUIEnvironment::addCheckBox(bool checked, const Rect2i& rect, IGUIElement* parent, int32_t id,
                                           const stringw& text) {
    auto* c = new CGUICheckBox(this, parentOr(parent), id, normalizedRect(rect), checked);
    c->setText(text);
    return adopt(c);
}

IGUIRadioList* CGUIEnvironment::addRadioList(const Rect2i& rect, IGUIElement* parent, int32_t id) {
    return adopt(new CGUIRadioList(this, parentOr(parent), id, normalizedRect(rect)));
}

IGUIListBox* CGUIEnvironment::addListBox(const Rect2i& rect, IGUIElement* parent, int32_t id, bool drawBackground) {
    return adopt(new CGUIListBox(this, parentOr(parent), id, normalizedRect(rect), drawBackground));
}

IGUIStaticText* CGUIEnvironment::addLabel(const stringw& text, const Pos2i& position, IGUIFont* font,
                                          IGUIElement* parent, int32_t id) {
    IGUIFont* used = fontOf(this, font);
    // The size is measured with the font that fontOf resolves, while the label stores the font
    // argument as passed. The label is exactly as large as the measured text.
    const Size2i t = textSize(used, text);
    auto* label = new CGUIStaticText(this, parentOr(parent), id, Rect2i(position, t), text);
    label->setFont(font);
    return adopt(label);
}

IGUIStaticText* CGUIEnvironment::addParagraph(const stringw& text, const Pos2i& position, int32_t width,
                                              IGUIFont* font, IGUIElement* parent, int32_t id) {
    IGUIFont* used = fontOf(this, font);
    // The paragraph is made one line tall, with no border and word wrap on. It is resized once its
    // font is set, so its height is the wrapped text height in the final font. A negative width
    // becomes 0.
    auto* p = new CGUIStaticText(this, parentOr(parent), id, Rect2i(position, Size2i(std::max(0, width), lineHeight(used))),
                                 text, false, true);
    p->setFont(font);
    p->setRelativePosition(Rect2i(position, Size2i(std::max(0, width), p->getTextHeight())));
    return adopt(p);
}

IGUIStaticText* CGUIEnvironment::addStaticText(const stringw& text, const Rect2i& rect, bool border, bool wordWrap,
                                               IGUIElement* parent, int32_t id, bool fillBackground) {
    auto* t = new CGUIStaticText(this, parentOr(parent), id, normalizedRect(rect), text, border, wordWrap);
    // border and wordWrap go to the constructor, and the background fill is set afterwards.
    t->setDrawBackground(fillBackground);
    return adopt(t);
}

IGUIEditBox* CGUIEnvironment::addEditBox(const stringw& text, const Rect2i& rect, bool border, IGUIElement* parent,
                                         int32_t id) {
    return adopt(new CGUIEditBox(this, parentOr(parent), id, normalizedRect(rect), text, border));
}

IGUIClickArea* CGUIEnvironment::addClickArea(const Rect2i& rect, IGUIElement* parent, int32_t id) {
    return adopt(new CClickArea(this, parentOr(parent), id, normalizedRect(rect)));
}

} // namespace brindle::gui
