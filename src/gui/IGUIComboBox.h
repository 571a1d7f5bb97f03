#pragma once
#include "gui/IGUIElement.h"

namespace kiln::gui {

// A field showing one of its items, chosen from a list that drops down below it.
class IGUIComboBox : public IGUIElement {
public:
    using IGUIElement::IGUIElement;
    // Returns the new item's index.
    virtual int32_t addItem(const stringw& text) = 0;
    virtual int32_t getItemCount() const = 0;
    // Null for a bad index.
    virtual const stringw* getItem(int32_t index) const = 0;
    virtual void clear() = 0;
    virtual int32_t getSelected() const = 0;
    // Indexes outside the items are ignored.
    virtual void setSelected(int32_t index) = 0;
    virtual bool isListOpen() const = 0;
};

} // namespace kiln::gui
