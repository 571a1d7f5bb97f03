/*
 * Renders a mesh buffer in 3D inside the element's clipped rect. The driver's viewport and its
 * world, view and projection transforms are saved, replaced for this element and restored
 * afterwards, so drawing around the viewer is unaffected. The camera sits on the negative z axis
 * at the set distance and looks at the origin. The world matrix turns the mesh about its vertical
 * axis from the environment's clock. The mesh is kept alive by a reference that setMesh takes and
 * releases.
 */
#include "gui/CGUIMeshViewer.h"

#include "gui/GUIElementUtil.h"
#include "video/IMeshBuffer.h"
#include "video/IVideoDriver.h"

namespace brindle::gui {

using namespace kiln;

CGUIMeshViewer::CGUIMeshViewer(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const Rect2i& rect)
    : IGUIElement(environment, parent, id, rect) {}

// Releases the held mesh through setMesh.
CGUIMeshViewer::~CGUIMeshViewer() { setMesh(nullptr); }

void CGUIMeshViewer::setMesh(scene::IMeshBuffer* mesh) {
    // The new mesh is grabbed before the old one is dropped, so passing the current mesh again
    // does not free it.
    if (mesh)
        mesh->grab();
    if (m_mesh)
        m_mesh->drop();
    m_mesh = mesh;
}

void CGUIMeshViewer::draw() {
    if (!m_visible)
        return;
    reportDraw(EGDR_BEFORE_CHILDREN);
    video::IVideoDriver* driver = driverOf(m_environment);
    // Nothing is drawn, not even the background, when the clipped view is empty.
    const Rect2i view = clipRect(m_absoluteRect, m_clipRect);
    if (driver && !isEmptyRect(view)) {
        driver->draw2DRectangle(skinColor(m_environment, 0, 0xFF323232), view);
        if (m_mesh) {
            const Rect2i oldViewport = driver->getViewPort();
            const video::Matrix4 oldView = driver->getTransform(video::ETS_VIEW);
            const video::Matrix4 oldProjection = driver->getTransform(video::ETS_PROJECTION);
            const video::Matrix4 oldWorld = driver->getTransform(video::ETS_WORLD);
            // Pending 2D drawing is flushed under the old viewport, and the batch is invalidated
            // afterwards because the 3D pass changed the driver state it depends on.
            driver->flush2dBatch();
            driver->setViewPort(view);
            video::Matrix4 projection, camera, world;
            projection.buildProjectionMatrixPerspectiveFovLH(1.f, float(view.getWidth()) / float(view.getHeight()), 1.f, 1000.f);
            camera.buildCameraLookAtMatrixLH(video::Vec3f(0.f, 0.f, -m_distance), video::Vec3f(0.f, 0.f, 0.f),
                                             video::Vec3f(0.f, 1.f, 0.f));
            // One turn every 36 seconds: 45000 ms gives 45000 % 36000 = 9000, which is 90 degrees.
            world.setRotationDegrees(video::Vec3f(0.f, float(nowMs(m_environment) % 36000u) / 100.f, 0.f));
            driver->setTransform(video::ETS_PROJECTION, projection);
            driver->setTransform(video::ETS_VIEW, camera);
            driver->setTransform(video::ETS_WORLD, world);
            driver->setMaterial(m_mesh->getMaterial());
            driver->drawMeshBuffer(m_mesh);
            driver->setTransform(video::ETS_WORLD, oldWorld);
            driver->setTransform(video::ETS_VIEW, oldView);
            driver->setTransform(video::ETS_PROJECTION, oldProjection);
            driver->setViewPort(oldViewport);
            driver->invalidate2dBatch();
        }
        // Any caption is drawn over the mesh, centered at the bottom of the view.
        if (IGUIFont* font = fontOf(m_environment, nullptr); font && !m_text.empty())
            font->draw(m_text.c_str(), view, skinColor(m_environment, 11, 0xFFFFFFFF), EGUIA_CENTER, EGUIA_LOWERRIGHT, &view);
    }
    drawChildren();
    reportDraw(EGDR_AFTER_CHILDREN);
}

} // namespace brindle::gui
