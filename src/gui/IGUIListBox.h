#pragma once
#include "gui/IGUIElement.h"

namespace kiln::gui {

class IGUIFont;

// A scrolling list of text items, one of which may be selected.
class IGUIListBox : public IGUIElement {
public:
    using IGUIElement::IGUIElement;
    virtual void addTextItem(const stringw& text) = 0;
    virtual int32_t getItemCount() const = 0;
    // Null for a bad index.
    virtual const stringw* getTextItem(int32_t index) const = 0;
    virtual void removeItem(int32_t index) = 0;
    virtual void clear() = 0;
    virtual int32_t getSelected() const = 0;
    // Accepted only while selectable and within the items; anything else selects nothing.
    virtual void setSelected(int32_t index) = 0;
    virtual void setSelectable(bool selectable) = 0;
    virtual bool isSelectable() const = 0;
    // Whether the last selection was made with a double click.
    virtual bool wasDoubleClick() const = 0;
    virtual void setWordWrap(bool wrap) = 0;
    virtual void setFont(IGUIFont* font) = 0;
};

} // namespace kiln::gui
