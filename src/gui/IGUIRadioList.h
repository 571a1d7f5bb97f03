#pragma once
#include "gui/IGUIElement.h"
#include "video/VideoTypes.h"

namespace kiln::gui {

// A vertical list of exclusive choices.
class IGUIRadioList : public IGUIElement {
public:
    using IGUIElement::IGUIElement;
    virtual void addRadioButton(const stringw& caption) = 0;
    // An index outside the list selects nothing.
    virtual void setSelection(int32_t index) = 0;
    virtual int32_t getSelection() const = 0;
    virtual int32_t getItemCount() const = 0;
    virtual void setOverrideColor(video::ArgbColor color) = 0;
};

} // namespace kiln::gui
