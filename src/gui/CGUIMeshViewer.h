#pragma once
#include "gui/IGUIElement.h"

namespace kiln::scene {
class IMeshBuffer;
}

namespace brindle::gui {

using namespace kiln::gui;

// A framed view that shows a mesh buffer turning slowly about its vertical axis.
class CGUIMeshViewer : public IGUIElement {
public:
    CGUIMeshViewer(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect);
    ~CGUIMeshViewer() override;

    void draw() override;
    // Grabbed; null shows an empty view.
    void setMesh(kiln::scene::IMeshBuffer* mesh);
    kiln::scene::IMeshBuffer* getMesh() const { return m_mesh; }
    // Distance of the camera from the mesh's origin.
    void setCameraDistance(float distance) { m_distance = distance; }

private:
    kiln::scene::IMeshBuffer* m_mesh = nullptr;
    float m_distance = 40.f;
};

} // namespace brindle::gui
