/*
 * Implements the GUI tree node. Construction links an element to its parent, which takes a
 * reference; removal, child release and tooltip replacement give that reference back through drop.
 * Geometry flows downward: updateAbsolutePosition builds the absolute and clipping rectangles from
 * the parent's and then repeats for every child, so any move or resize must end in it. Events flow
 * upward: OnEvent offers each event to the forwarder first, then climbs parent by parent. Children
 * draw in list order, so later children paint over earlier ones, and bringToFront and hit testing
 * rely on that order.
 */
#include "gui/IGUIElement.h"

#include <algorithm>

#include "gui/IGUIEnvironment.h"

namespace kiln::gui {

// m_depth and m_bodyBehind are copied from the parent here, so the parent's values must already be
// final: a parent at depth 2 gives 3. The clipping rectangle starts as the given rectangle and is
// replaced by the call below.
IGUIElement::IGUIElement(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const Rect2i& rectangle,
                         int32_t type)
    : m_parent(parent), m_relativeRect(rectangle), m_absoluteRect(rectangle), m_clipRect(rectangle), m_id(id),
      m_type(type), m_environment(environment), m_depth(parent ? parent->m_depth + 1 : 0),
      m_bodyBehind(parent && (parent->m_drawsBody || parent->m_bodyBehind)) {
    // Runs after m_parent is set, so the rectangle is offset by the parent's corner; without a
    // parent the absolute rectangle equals the relative one.
    updateAbsolutePosition();
    if (parent)
        parent->addChild(this);
}

IGUIElement::~IGUIElement() {
    // Children go before the tooltip; each child is dropped, so one with no other reference is
    // destroyed here.
    releaseChildren();
    if (m_toolTip) {
        // A tooltip still listed in the tooltip layer leaves it through the layer, which drops it.
        IGUIElement* tip = m_toolTip;
        m_toolTip = nullptr;
        if (tip->m_parent)
            tip->m_parent->removeChild(tip);
        else
            tip->drop();
    }
}

void IGUIElement::releaseChildren() {
    // Taken out first: a child's removal may look at this list.
    std::vector<IGUIElement*> children;
    children.swap(m_children);
    for (IGUIElement* child : children) {
        child->m_parent = nullptr;
        child->drop();
    }
}

bool IGUIElement::OnEvent(const event::SEvent& event) {
    // A forwarder returning true ends the climb; otherwise the event goes to the parent, and the
    // root, having none, reports it handled.
    if (m_forwarder && m_forwarder->OnEvent(event))
        return true;
    if (m_parent)
        return m_parent->OnEvent(event);
    return true;
}

bool IGUIElement::raiseToParent(int32_t kind, int32_t extra) {
    if (!m_parent)
        return true;
    return m_parent->OnEvent(makeGUIEvent(this, kind, extra));
}

void IGUIElement::setRelativePosition(const Rect2i& rectangle) {
    // Only a size change sets the flag: moving (0,0,10,10) to (5,5,15,15) leaves it clear. It
    // stays set until hasBeenResized reads it.
    if (rectangle.getWidth() != m_relativeRect.getWidth() || rectangle.getHeight() != m_relativeRect.getHeight())
        m_resized = true;
    m_relativeRect = rectangle;
    updateAbsolutePosition();
}

Rect2i IGUIElement::getChildClippingRect(bool fixedChild) const {
    // A no-clip element passes its parent's answer on, so its children may spill into the parent's
    // area; consecutive no-clip ancestors chain upward.
    if (m_noClip && m_parent)
        return m_parent->getChildClippingRect(fixedChild);
    return m_clipRect;
}

void IGUIElement::updateAbsolutePosition() {
    Pos2i corner(0, 0);
    Rect2i parentClip;
    if (m_parent) {
        corner = m_parent->m_absoluteRect.upperLeft;
        parentClip = m_parent->getChildClippingRect(m_fixed);
    }
    m_absoluteRect = Rect2i(m_relativeRect.upperLeft + corner, m_relativeRect.lowerRight + corner);
    m_clipRect = m_absoluteRect;
    // An unclipped element keeps its whole absolute rectangle. Example: parent clip (0,0,100,100)
    // and absolute (80,80,120,120) give clip (80,80,100,100).
    if (m_parent && !m_unclipped)
        m_clipRect = clipRect(m_clipRect, parentClip);
    // Children recompute after this element because they read its new absolute and clipping
    // rectangles.
    for (IGUIElement* child : m_children)
        child->updateAbsolutePosition();
}

// The child's parent pointer is not set here; the constructor sets it before calling.
void IGUIElement::addChild(IGUIElement* child) {
    if (!child)
        return;
    child->grab();
    m_children.push_back(child);
}

// Neither drops the child nor clears its parent pointer; the caller handles the reference.
void IGUIElement::unlinkChild(IGUIElement* child) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end())
        m_children.erase(it);
}

void IGUIElement::removeChild(IGUIElement* child) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    // A child not in the list is neither dropped nor changed.
    if (it == m_children.end())
        return;
    m_children.erase(it);
    child->m_parent = nullptr;
    child->drop();
}

void IGUIElement::removeAllChildren() {
    std::vector<IGUIElement*> children;
    children.swap(m_children);
    for (IGUIElement* child : children) {
        // Cleared first so the child's remove skips removeChild on this element, which would drop
        // it a second time; remove also clears the child's focus and subtree.
        child->m_parent = nullptr;
        child->remove();
        child->drop();
    }
}

void IGUIElement::remove() {
    // The draw walk may be standing on this element or one of its ancestors: the environment
    // removes it once the walk is over.
    if (m_environment && m_environment->isDrawing()) {
        m_environment->deferRemoval(this);
        return;
    }
    // Kept alive until the end: the parent's drop below may be the last reference.
    grab();
    // Focus goes before the children and the parent's reference, so the environment is not left
    // pointing at this element.
    if (m_environment && m_environment->hasFocus(this))
        m_environment->removeFocus(this);
    removeAllChildren();
    if (m_parent)
        m_parent->removeChild(this);
    drop();
}

void IGUIElement::sendDrawReport() { OnEvent(makeGUIEvent(this, EGET_DRAW)); }

void IGUIElement::drawChildList() {
    // By index: a draw report may change the list.
    for (size_t i = 0; i < m_children.size(); ++i) {
        IGUIElement* child = m_children[i];
        // Children live apart on the heap: fetching the next one while this one draws hides
        // most of the tree walk's memory latency.
        if (i + 1 < m_children.size()) {
            const char* next = reinterpret_cast<const char*>(m_children[i + 1]);
            __builtin_prefetch(next);
            __builtin_prefetch(next + 64);
        }
        // Non-fixed children always draw; a fixed child is skipped when its absolute rectangle
        // does not strictly overlap its clipping rectangle, for example when clipped to empty.
        if (!child->m_fixed || rectsOverlap(child->m_absoluteRect, child->m_clipRect))
            child->draw();
    }
}

void IGUIElement::draw() {
    // An invisible element skips its whole subtree, draw reports included.
    if (!m_visible)
        return;
    reportDraw(EGDR_BEFORE_CHILDREN);
    drawChildren();
    reportDraw(EGDR_AFTER_CHILDREN);
}

void IGUIElement::move(int32_t dx, int32_t dy) {
    // The size is unchanged and setRelativePosition is bypassed, so the resized flag is not set.
    m_relativeRect = Rect2i(m_relativeRect.upperLeft.x + dx, m_relativeRect.upperLeft.y + dy,
                            m_relativeRect.lowerRight.x + dx, m_relativeRect.lowerRight.y + dy);
    updateAbsolutePosition();
}

void IGUIElement::moveTo(int32_t x, int32_t y) {
    // From upper left (10,20), moveTo(30,5) moves by (20,-15).
    move(x - m_relativeRect.upperLeft.x, y - m_relativeRect.upperLeft.y);
}

void IGUIElement::centerOnParent() {
    if (!m_parent)
        return;
    const Rect2i& p = m_parent->m_relativeRect;
    // Uses the parent's full size, not a client area: width 200 and 50 give x 75. A larger element
    // gets a negative offset; integer division truncates.
    moveTo((p.getWidth() - m_relativeRect.getWidth()) / 2, (p.getHeight() - m_relativeRect.getHeight()) / 2);
}

void IGUIElement::setVisible(bool visible) {
    // Children keep their own flags; they vanish because draw skips the subtree.
    m_visible = visible;
    if (!visible && m_environment)
        m_environment->removeFocusWithin(this);
}

void IGUIElement::setEnabled(bool enabled) {
    m_enabled = enabled;
    // Overwrites every descendant's flag, so enabling also re-enables children disabled on their
    // own.
    for (IGUIElement* child : m_children)
        child->setEnabled(enabled);
    if (!enabled && m_environment)
        m_environment->removeFocusWithin(this);
}

bool IGUIElement::offerUnfocusedKey(const event::SEvent& event) {
    // The first child in list order that takes the key stops the search.
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i]->offerUnfocusedKey(event))
            return true;
    return false;
}

void IGUIElement::bringToFront(IGUIElement* child) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return;
    // Moved to the end: drawn last and found first by the reverse scan of getElementFromPoint.
    m_children.erase(it);
    m_children.push_back(child);
}

IGUIElement* IGUIElement::getElementFromId(int32_t id, bool searchChildren) const {
    // Depth-first in list order; this element's own id is never compared.
    for (IGUIElement* child : m_children) {
        if (child->m_id == id)
            return child;
        if (searchChildren)
            if (IGUIElement* found = child->getElementFromId(id, true))
                return found;
    }
    return nullptr;
}

void IGUIElement::setToolTip(IGUIElement* toolTip) {
    // The same tooltip returns early, leaving its reference count untouched.
    if (toolTip == m_toolTip)
        return;
    IGUIElement* old = m_toolTip;
    m_toolTip = toolTip;
    if (old) {
        if (old->m_parent)
            old->m_parent->removeChild(old);
        else
            old->drop();
    }
    if (toolTip) {
        toolTip->setVisible(false);
        toolTip->setFixed(true);
        // Set directly, then updateAbsolutePosition recomputes the clip as the whole absolute
        // rectangle.
        toolTip->m_unclipped = true;
        toolTip->updateAbsolutePosition();
    }
}

void IGUIElement::setRiver(const char* river) {
    // The text is copied; null clears it, and getRiver then returns null.
    if (river)
        m_river = std::make_unique<stringc>(river);
    else
        m_river.reset();
}

IGUIElement* IGUIElement::getElementFromPoint(const Pos2i& point) {
    // Walks down without recursion: trees may be many thousands of levels deep.
    IGUIElement* element = this;
    IGUIElement* found = nullptr;
    while (element) {
        // A start element that misses the point, or is hidden, yields null.
        if (!element->m_clipRect.isPointInside(point) || !element->m_visible)
            return found;
        IGUIElement* next = nullptr;
        // Scanned from the end so the child drawn last, the topmost, wins.
        for (size_t i = element->m_children.size(); i-- > 0;) {
            IGUIElement* child = element->m_children[i];
            // The clipping rectangle lies inside the absolute one, so a visible child whose
            // clipping rectangle holds the point is hit itself at least: no backtracking.
            if (child->m_visible && child->m_clipRect.isPointInside(point)) {
                next = child;
                break;
            }
        }
        if (next) {
            element = next;
            continue;
        }
        // The element reached is returned only when its absolute rectangle also holds the point.
        return element->m_absoluteRect.isPointInside(point) ? element : found;
    }
    return found;
}

bool IGUIElement::isMyChild(const IGUIElement* element) const {
    // Climbs from element through its parents, so the cost follows its depth; null gives false.
    for (const IGUIElement* e = element; e; e = e->m_parent)
        if (e == this)
            return true;
    return false;
}

} // namespace kiln::gui
