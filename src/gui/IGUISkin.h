#pragma once
#include <cstdint>

#include "core/IUnknown.h"
#include "core/Strings.h"
#include "video/VideoTypes.h"

namespace kiln::video {
class ISpritePackage;
}

namespace kiln::gui {

class IGUIFont;

inline constexpr int32_t SKIN_COLOR_COUNT = 20;
inline constexpr int32_t SKIN_SIZE_COUNT = 10;
inline constexpr int32_t SKIN_TEXT_COUNT = 4;

// Sizes with a fixed meaning.
enum GUISkinSize : int32_t {
    EGDS_SCROLLBAR_SIZE = 0,  // from state "VerScrollBackground" when a package is set
    EGDS_CHECK_BOX_SIZE = 3,  // from state "CheckboxNormal"
    EGDS_MESSAGE_BOX_WIDTH = 4,
    EGDS_MESSAGE_BOX_HEIGHT = 5,
    EGDS_BUTTON_WIDTH = 6,    // from state "TextButtonNormal"
    EGDS_BUTTON_HEIGHT = 7,
};

// Default button texts.
enum GUIDefaultText : int32_t {
    EGDT_MSG_BOX_OK = 0,
    EGDT_MSG_BOX_CANCEL = 1,
    EGDT_MSG_BOX_YES = 2,
    EGDT_MSG_BOX_NO = 3,
};

// What all GUI elements share in looks: colours, sizes, default texts, the font and the
// sprite package whose named states the elements are drawn from.
class IGUISkin : public IUnknown {
public:
    virtual video::ArgbColor getColor(int32_t index) const = 0;
    // Indexes outside 0..19 are ignored.
    virtual void setColor(int32_t index, video::ArgbColor color) = 0;
    virtual int32_t getSize(int32_t index) const = 0;
    virtual const stringw& getDefaultText(int32_t index) const = 0;
    virtual void setDefaultText(int32_t index, const stringw& text) = 0;
    // Indexes outside 0..9 are ignored.
    virtual void setSize(int32_t index, int32_t size) = 0;
    virtual IGUIFont* getFont() const = 0;
    // Grabs the new font, drops the old one.
    virtual void setFont(IGUIFont* font) = 0;
    virtual video::ISpritePackage* getSpritePackage() const = 0;
    // Not grabbed (the driver's cache owns packages). Takes the sizes of the button, scroll
    // bar and check box states from it when they exist.
    virtual void setSpritePackage(video::ISpritePackage* package) = 0;
};

} // namespace kiln::gui
