#pragma once
#include <cstdint>

#include "core/IUnknown.h"
#include "core/Math2D.h"
#include "video/VideoTypes.h"

namespace kiln::gui {

// Horizontal and vertical alignment of IGUIFont::draw.
enum GUIAlignment : int {
    EGUIA_UPPERLEFT = 0,
    EGUIA_CENTER = 1,
    EGUIA_LOWERRIGHT = 2,
};

// Draws and measures one line of text. Texts are zero-terminated UTF-16 strings; a null text
// counts as empty.
class IGUIFont : public IUnknown {
public:
    // Draws from the rectangle's upper-left corner, shifted by the alignments inside it.
    virtual void draw(const char16_t* text, const Rect2i& position, video::ArgbColor color, int hAlign = 0,
                      int vAlign = 0, const Rect2i* clip = nullptr) = 0;
    // Width and height of the text on one line.
    virtual Size2i getDimension(const char16_t* text) = 0;
    // The character under pixel x counted from the text's start, or -1.
    virtual int32_t getCharacterFromPos(const char16_t* text, int32_t x) = 0;
    // The colour of the colour code #o (fonts without colour codes ignore it).
    virtual void setCodeColor(video::ArgbColor color) = 0;
    // The colour in effect at the end of the last draw (0xFFFFFFFF for fonts without codes).
    virtual video::ArgbColor getLastColor() const = 0;
};

} // namespace kiln::gui
