#pragma once
#include "gui/IGUIElement.h"
#include "video/VideoTypes.h"

namespace kiln::video {
class ITexture;
}

namespace brindle::gui {

using namespace kiln::gui;

// A texture shown at its size (or scaled to the element), tinted by a colour.
class CGUIImage : public IGUIElement {
public:
    CGUIImage(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect);
    ~CGUIImage() override;

    void draw() override;
    // Grabbed; null shows nothing.
    void setImage(kiln::video::ITexture* texture);
    kiln::video::ITexture* getImage() const { return m_texture; }
    void setColor(kiln::video::ArgbColor color) { m_color = color; }
    void setScaleImage(bool scale) { m_scale = scale; }
    void setUseAlphaChannel(bool use) { m_useAlpha = use; }

private:
    kiln::video::ITexture* m_texture = nullptr;
    kiln::video::ArgbColor m_color = 0xFFFFFFFF;
    bool m_scale = false;
    bool m_useAlpha = true;
};

} // namespace brindle::gui
