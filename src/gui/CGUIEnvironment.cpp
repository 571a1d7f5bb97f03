/*
 * Implements the GUI environment, which owns the element tree, the focus and hover state, a sorted
 * font cache and the skin. Input arrives through postEventFromUser. Mouse events go first to the
 * focused element, then to the element under the pointer; key events go to the focus, then to the
 * root. drawAll draws the tree and the hovered element's tooltip layer. Elements asked to go
 * during drawing are removed once the outermost drawAll ends. Focus and hover each hold a
 * reference to their element, released whenever they change.
 */
#include "gui/CGUIEnvironment.h"

#include <algorithm>

#include "core/ITimer.h"
#include "device/IOSOperator.h"
#include "gui/CGUISkin.h"
#include "io/IFileSystem.h"
#include "video/IVideoDriver.h"
#include "video/content/FontFactory.h"
#include "video/content/IGUIFont.h"

namespace brindle::gui {

using namespace kiln;
using namespace kiln::event;

CGUIEnvironment::CGUIEnvironment(io::IFileSystem* fileSystem, video::IVideoDriver* driver, IOSOperator* os,
                                 ITimer* timer)
    : m_driver(driver), m_fileSystem(fileSystem), m_os(os), m_timer(timer) {
    // Each non-null service is grabbed here and dropped in the destructor.
    for (IUnknown* held : std::initializer_list<IUnknown*>{driver, fileSystem, os, timer})
        if (held)
            held->grab();
    const Size2i screen = screenSize();
    // The root covers the whole screen; drawAll resizes it when the screen size changes.
    m_root = new CGUIRoot(this, Rect2i(0, 0, screen.width, screen.height));
    IGUIFont* builtIn = driver ? createBuiltInFont(driver) : nullptr;
    if (builtIn)
        m_fonts.emplace_back(toLower(BUILT_IN_FONT_NAME), builtIn);
    m_skin = new CGUISkin(builtIn);
    m_frameSkin = m_skin;
    m_frameDriver = m_driver;
    // The hover parent is the tooltip layer, laid over the root at the same position.
    m_hoverParent = new IGUIHoverParent(this, m_root->getRelativePosition(), m_root);
}

CGUIEnvironment::~CGUIEnvironment() {
    // Pending removals are only dropped, not removed, since the whole tree is torn down below.
    for (IGUIElement* e : m_deferredRemovals)
        e->drop();
    m_deferredRemovals.clear();
    dropAndNull(m_hovered);
    dropAndNull(m_focus);
    // The tree goes before the tooltip layer: elements take their tooltips out of it.
    if (m_root) {
        m_root->removeAllChildren();
        m_root->drop();
        m_root = nullptr;
    }
    dropAndNull(m_hoverParent);
    m_frameSkin = nullptr;
    dropAndNull(m_skin);
    for (auto& [name, font] : m_fonts)
        font->drop();
    m_fonts.clear();
    m_frameDriver = nullptr;
    dropAndNull(m_driver);
    dropAndNull(m_fileSystem);
    dropAndNull(m_os);
    dropAndNull(m_timer);
}

Size2i CGUIEnvironment::screenSize() const { return m_driver ? m_driver->getScreenSize() : Size2i(0, 0); }

IGUIFont* CGUIEnvironment::getBuiltInFont() const {
    // Looked up by name rather than taken as the first entry: a name sorting before
    // "#defaultfont" must not become the built-in font.
    const stringc key = toLower(BUILT_IN_FONT_NAME);
    for (const auto& [name, font] : m_fonts)
        if (name == key)
            return font;
    return nullptr;
}

void CGUIEnvironment::setUserEventReceiver(IEventReceiver* receiver) {
    m_userReceiver = receiver;
    m_root->setUserReceiver(receiver);
}

void CGUIEnvironment::clear() {
    // Hover and focus are released before the children go, so neither still refers to a removed
    // element.
    dropAndNull(m_hovered);
    if (m_focus)
        removeFocus(m_focus);
    m_root->removeAllChildren();
}

void CGUIEnvironment::drawAll() {
    const Size2i screen = screenSize();
    const Rect2i& r = m_root->getRelativePosition();
    // The root and the tooltip layer follow the screen size. Only the lower-right corner is
    // compared, since the root is placed at 0,0.
    if (r.lowerRight.x != screen.width || r.lowerRight.y != screen.height) {
        m_root->setRelativePosition(Rect2i(0, 0, screen.width, screen.height));
        m_hoverParent->setRelativePosition(m_root->getRelativePosition());
    }
    // A drawAll nested inside drawing does not run removals; only the outermost call does, after
    // the whole frame is drawn.
    const bool outermost = !m_drawing;
    m_drawing = true;
    m_root->draw();
    // The hovered element's tooltip is placed next to it and drawn after the tree, so it appears
    // on top.
    if (m_hovered && m_hovered->getToolTip()) {
        placeToolTip(m_hovered->getToolTip(), m_hovered);
        m_hoverParent->draw();
    }
    if (outermost) {
        m_drawing = false;
        runDeferredRemovals();
    }
}

void CGUIEnvironment::deferRemoval(IGUIElement* element) {
    if (!element)
        return;
    // A second request for the same element is ignored, so each pending element holds exactly one
    // reference.
    if (std::find(m_deferredRemovals.begin(), m_deferredRemovals.end(), element) != m_deferredRemovals.end())
        return;
    element->grab();
    m_deferredRemovals.push_back(element);
}

void CGUIEnvironment::runDeferredRemovals() {
    // A removal may raise events whose callbacks ask for more: those are removed at once now.
    std::vector<IGUIElement*> pending;
    pending.swap(m_deferredRemovals);
    for (IGUIElement* e : pending) {
        e->remove();
        e->drop();
    }
}

void CGUIEnvironment::removeFocusWithin(IGUIElement* element) {
    // Releases the focus when isMyChild reports the focused element under the given one.
    if (m_focus && element && element->isMyChild(m_focus))
        removeFocus(m_focus);
}

// Walks from the focus up to the root. A focused box whose window was hidden stops the walk at the
// window, and a focus detached from the tree runs into null. Either way e is not the root and the
// focus is dropped. A focused root passes without a walk.
bool CGUIEnvironment::focusCanTakeInput() {
    if (!m_focus)
        return false;
    const IGUIElement* e = m_focus;
    for (; e && e != m_root; e = e->getParent())
        if (!e->isVisible() || !e->isEnabled())
            break;
    if (e != m_root)
        removeFocus(m_focus);
    return m_focus != nullptr;
}

// Centres the tip horizontally over its owner, 10 px above it, or 10 px below if above would leave
// the layer. For example, with an owner spanning y 5 to 25 and a tip 30 high, y = 5-10-30 = -35,
// which becomes -35+30+20+20 = 35. x is then clamped to the layer and the position made relative
// to it.
void CGUIEnvironment::placeToolTip(IGUIElement* tip, const IGUIElement* owner) {
    const Rect2i& layer = m_hoverParent->getAbsolutePosition();
    const Rect2i& e = owner->getAbsolutePosition();
    const int32_t w = tip->getRelativePosition().getWidth(), h = tip->getRelativePosition().getHeight();
    int32_t x = (e.upperLeft.x + e.lowerRight.x) / 2 - w / 2;
    int32_t y = e.upperLeft.y - 10 - h;
    if (y < layer.upperLeft.y)
        y += h + e.getHeight() + 20;
    if (x < layer.upperLeft.x)
        x = layer.upperLeft.x;
    else if (x + w > layer.lowerRight.x)
        x = layer.lowerRight.x - w;
    tip->moveTo(x - layer.upperLeft.x, y - layer.upperLeft.y);
}

bool CGUIEnvironment::setFocus(IGUIElement* element) {
    // Focusing the current focus changes nothing. Otherwise the old focus hears FOCUS_LOST before
    // the new one is grabbed. Passing null only removes the focus.
    if (element == m_focus)
        return true;
    if (m_focus)
        removeFocus(m_focus);
    if (element) {
        element->grab();
        m_focus = element;
    }
    return true;
}

bool CGUIEnvironment::removeFocus(IGUIElement* element) {
    if (!element || element != m_focus)
        return false;
    // Cleared before the events go out, so their handlers already see no focus.
    m_focus = nullptr;
    // The element hears it from the root (its own handling: drags and selections end); the
    // game hears it with the element as caller, so the callback of the element that lost the
    // focus runs (the root's copy never leaves the tree).
    element->OnEvent(makeGUIEvent(m_root, EGET_FOCUS_LOST));
    if (m_userReceiver)
        m_userReceiver->OnEvent(makeGUIEvent(element, EGET_FOCUS_LOST));
    // Drops the reference taken in setFocus.
    element->drop();
    return true;
}

void CGUIEnvironment::updateHoveredElement(const Pos2i& point) {
    IGUIElement* found = m_root->getElementFromPoint(point);
    if (!found) {
        dropAndNull(m_hovered);
        return;
    }
    // Grabbed before the old reference is dropped, so an element hovered on both calls keeps its
    // count and stays alive.
    found->grab();
    IGUIElement* previous = m_hovered;
    m_hovered = found;
    if (found != previous) {
        if (previous) {
            previous->OnEvent(makeGUIEvent(previous, EGET_LEFT));
            if (previous->getType() == EGUIET_BUTTON)
                previous->OnEvent(makeGUIEvent(previous, EGET_BUTTON_LEFT));
        }
        found->OnEvent(makeGUIEvent(found, EGET_HOVERED));
        if (found->getType() == EGUIET_BUTTON)
            found->OnEvent(makeGUIEvent(found, EGET_BUTTON_HOVERED));
        // Only the newly hovered element's tooltip is left visible.
        m_hoverParent->hideAll();
        if (IGUIElement* tip = found->getToolTip())
            tip->setVisible(true);
    }
    if (previous)
        previous->drop();
}

bool CGUIEnvironment::postEventFromUser(const SEvent& event) {
    switch (event.type) {
    case EET_MOUSE: {
        SEvent e = event;
        // Wheel events are given the position of the last other mouse event; all other mouse
        // events record theirs.
        if (e.mouse.kind == EMK_WHEEL) {
            e.mouse.x = m_mouse.x;
            e.mouse.y = m_mouse.y;
        } else {
            m_mouse = Pos2i(e.mouse.x, e.mouse.y);
        }
        const Pos2i at(e.mouse.x, e.mouse.y);
        if (focusCanTakeInput()) {
            const bool release = e.mouse.kind == EMK_LEFT_RELEASED || e.mouse.kind == EMK_RIGHT_RELEASED ||
                                 e.mouse.kind == EMK_MIDDLE_RELEASED;
            // A button release outside the focused element takes the focus away, and the event
            // then goes to the hovered element instead.
            if (release && !m_focus->getAbsolutePosition().isPointInside(at)) {
                removeFocus(m_focus);
            } else {
                // Held: the handler may remove the element or move the focus.
                IGUIElement* focus = m_focus;
                focus->grab();
                const bool handled = focus->OnEvent(e);
                focus->drop();
                if (handled)
                    return true;
            }
        }
        updateHoveredElement(at);
        // The root never receives mouse events as the hovered element; in that case the event is
        // unhandled.
        if (m_hovered && m_hovered != m_root) {
            IGUIElement* hovered = m_hovered;
            hovered->grab();
            const bool handled = hovered->OnEvent(e);
            hovered->drop();
            return handled;
        }
        return false;
    }
    case EET_KEY: {
        // A focused root is skipped here. Keys the focus does not consume are offered to the
        // root's handling of unfocused keys.
        if (focusCanTakeInput() && m_focus != m_root) {
            IGUIElement* focus = m_focus;
            focus->grab();
            const bool handled = focus->OnEvent(event);
            focus->drop();
            if (handled)
                return true;
        }
        return m_root->offerUnfocusedKey(event);
    }
    default:
        return false;
    }
}

IGUIFont* CGUIEnvironment::getFont(const stringc& fileName) {
    const stringc key = toLower(fileName);
    const auto less = [](const std::pair<stringc, IGUIFont*>& entry, const stringc& k) { return entry.first < k; };
    // m_fonts stays sorted by key: lookup is a binary search, and a new font is inserted at the
    // position found.
    auto it = std::lower_bound(m_fonts.begin(), m_fonts.end(), key, less);
    if (it != m_fonts.end() && it->first == key)
        return it->second;
    if (!m_driver)
        return nullptr;
    // The font is created from the name as given; only the cache key is lower-cased.
    IGUIFont* font = createFontFromName(m_driver, fileName);
    if (!font)
        return nullptr;
    m_fonts.insert(it, {key, font});
    if (m_fileSystem) {
        // Records the file behind the font under its cache key so dropChangedFiles can notice
        // later changes. A file that fails to open is simply not tracked.
        if (kiln::io::IReadFile* file = m_fileSystem->createAndOpenFile(fileName)) {
            m_fontFiles.remember(key, file->getFileName());
            file->drop();
        }
    }
    return font;
}

int32_t CGUIEnvironment::dropChangedFiles() {
    int32_t dropped = 0;
    // The font of each changed file is dropped and taken out of the cache, so the next getFont for
    // that name creates it again. Returns how many fonts were dropped.
    for (const std::string& key : m_fontFiles.takeChanged()) {
        const auto it = std::find_if(m_fonts.begin(), m_fonts.end(), [&](const auto& entry) { return entry.first == key; });
        if (it == m_fonts.end())
            continue;
        it->second->drop();
        m_fonts.erase(it);
        ++dropped;
    }
    return dropped;
}

} // namespace brindle::gui
