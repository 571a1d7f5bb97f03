#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/IEventReceiver.h"
#include "core/IUnknown.h"
#include "core/Math2D.h"
#include "core/Strings.h"
#include "gui/GUIEvents.h"

namespace kiln::gui {

class IGUIEnvironment;
class IGUIFont;

// When an element sends itself the draw event (kind 26).
enum EGUIDrawReport : int32_t { EGDR_NONE = 0, EGDR_BEFORE_CHILDREN = 1, EGDR_AFTER_CHILDREN = 2 };

// Node of the GUI tree: a reference-counted event receiver with a rectangle in its parent's
// coordinates. The parent holds the one reference of each child; focus and hover hold more.
// Events an element does not consume climb to its parent and finally to the root.
class IGUIElement : public IUnknown, public event::IEventReceiver {
public:
    // Appends itself to parent (which grabs it) when one is given.
    IGUIElement(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const Rect2i& rectangle,
                int32_t type = EGUIET_ELEMENT);
    ~IGUIElement() override;

    bool OnEvent(const event::SEvent& event) override;

    virtual void setRelativePosition(const Rect2i& rectangle);
    // The rectangle a child with the given fixed flag is clipped to.
    virtual Rect2i getChildClippingRect(bool fixedChild) const;
    virtual void updateAbsolutePosition();
    virtual void addChild(IGUIElement* child);
    virtual void removeChild(IGUIElement* child);
    virtual void removeAllChildren();
    virtual void remove();
    virtual void draw();
    virtual void move(int32_t dx, int32_t dy);
    virtual void moveTo(int32_t x, int32_t y);
    virtual void centerOnParent();
    virtual bool isVisible() const { return m_visible; }
    // Hiding takes the focus off the element and everything below it.
    virtual void setVisible(bool visible);
    virtual bool isEnabled() const { return m_enabled; }
    // Applies to the whole subtree; disabling takes the focus off it.
    virtual void setEnabled(bool enabled);
    virtual bool isFixed() const { return m_fixed; }
    virtual void setFixed(bool fixed) { m_fixed = fixed; }
    virtual bool isNoClip() const { return m_noClip; }
    virtual void setNoClip(bool noClip) { m_noClip = noClip; }
    virtual int32_t doesReportOnDraw() const { return m_drawReport; }
    virtual void setReportOnDraw(int32_t mode) { m_drawReport = mode; }
    virtual void setText(const stringw& text) { m_text = text; }
    virtual const stringw& getText() const { return m_text; }
    virtual int32_t getID() const { return m_id; }
    virtual void setID(int32_t id) { m_id = id; }
    virtual int32_t getType() const { return m_type; }
    // Offers a key nobody focused handled; true when some element of the subtree took it.
    virtual bool offerUnfocusedKey(const event::SEvent& event);
    virtual void bringToFront(IGUIElement* child);
    virtual const std::vector<IGUIElement*>& getChildren() const { return m_children; }
    // The first child (in list order) with the id; with searchChildren each child's subtree is
    // searched right after the child.
    virtual IGUIElement* getElementFromId(int32_t id, bool searchChildren = false) const;
    virtual IGUIElement* getToolTip() const { return m_toolTip; }
    // Takes over the caller's reference of the tooltip; hides it and marks it fixed and unclipped.
    virtual void setToolTip(IGUIElement* toolTip);
    virtual Size2i getPreferredSize() const { return m_relativeRect.getSize(); }

    // Non-virtual helpers.
    IGUIElement* getParent() const { return m_parent; }
    // Levels above this element: 0 for an element without parent (elements never change
    // parent, so it is fixed at construction).
    int32_t getDepth() const { return m_depth; }
    // Whether some ancestor draws a body (a window, a frame, a list with background) behind
    // this element; texts without one stand on the game's screen, dark by default.
    bool hasBodyBehind() const { return m_bodyBehind; }
    IGUIEnvironment* getEnvironment() const { return m_environment; }
    const Rect2i& getRelativePosition() const { return m_relativeRect; }
    const Rect2i& getAbsolutePosition() const { return m_absoluteRect; }
    const Rect2i& getAbsoluteClippingRect() const { return m_clipRect; }
    // Reads and clears the flag that setRelativePosition sets when the size changes.
    bool hasBeenResized() {
        const bool r = m_resized;
        m_resized = false;
        return r;
    }
    bool isUnclipped() const { return m_unclipped; }
    void setUnclipped(bool on) { m_unclipped = on; }
    void setRiver(const char* river);
    const char* getRiver() const { return m_river ? m_river->c_str() : nullptr; }
    event::IEventReceiver* getEventForwarder() const { return m_forwarder; }
    void setEventForwarder(event::IEventReceiver* forwarder) { m_forwarder = forwarder; }
    // The deepest visible element under the point, or null.
    IGUIElement* getElementFromPoint(const Pos2i& point);
    // Whether element lies in this element's subtree (or is this element).
    bool isMyChild(const IGUIElement* element) const;
    // Sends a GUI event with this element as caller to its parent (handled when there is none).
    bool raiseToParent(int32_t kind, int32_t extra = 0);
    // Detaches a child without dropping it (used by the tooltip layer).
    void unlinkChild(IGUIElement* child);
    void detachFromParent() { m_parent = nullptr; }

protected:
    // Sends the draw report event when the mode matches (inline: asked twice per element and frame).
    void reportDraw(int32_t when) {
        if (m_drawReport == when)
            sendDrawReport();
    }
    void sendDrawReport();
    void drawChildren() {
        if (!m_children.empty())
            drawChildList();
    }
    void drawChildList();
    // Clears every child's parent, removes and drops it.
    void releaseChildren();

    std::vector<IGUIElement*> m_children;
    IGUIElement* m_parent = nullptr;
    Rect2i m_relativeRect;
    bool m_resized = false;
    Rect2i m_absoluteRect;
    Rect2i m_clipRect;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_fixed = false;
    bool m_noClip = false;
    bool m_unclipped = false;
    int32_t m_drawReport = EGDR_NONE;
    stringw m_text;
    int32_t m_id = -1;
    int32_t m_type = EGUIET_ELEMENT;
    IGUIEnvironment* m_environment = nullptr;
    IGUIElement* m_toolTip = nullptr;
    std::unique_ptr<stringc> m_river;
    event::IEventReceiver* m_forwarder = nullptr;
    int32_t m_depth = 0;
    // Set by kinds that fill their rectangle before their children draw; fixed at construction
    // (before any child exists), like the parent, so children can take it over once.
    bool m_drawsBody = false;
    bool m_bodyBehind = false;
};

// The intersection of two rectangles, left unnormalised (empty when x1 >= x2 or y1 >= y2).
inline Rect2i clipRect(const Rect2i& r, const Rect2i& clip) {
    Rect2i out = r;
    if (out.upperLeft.x < clip.upperLeft.x)
        out.upperLeft.x = clip.upperLeft.x;
    if (out.upperLeft.y < clip.upperLeft.y)
        out.upperLeft.y = clip.upperLeft.y;
    if (out.lowerRight.x > clip.lowerRight.x)
        out.lowerRight.x = clip.lowerRight.x;
    if (out.lowerRight.y > clip.lowerRight.y)
        out.lowerRight.y = clip.lowerRight.y;
    return out;
}

inline bool isEmptyRect(const Rect2i& r) { return r.upperLeft.x >= r.lowerRight.x || r.upperLeft.y >= r.lowerRight.y; }

// Strict overlap of two rectangles.
inline bool rectsOverlap(const Rect2i& a, const Rect2i& b) {
    return a.upperLeft.x < b.lowerRight.x && a.lowerRight.x > b.upperLeft.x && a.upperLeft.y < b.lowerRight.y &&
           a.lowerRight.y > b.upperLeft.y;
}

} // namespace kiln::gui
