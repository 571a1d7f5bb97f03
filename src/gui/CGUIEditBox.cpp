/*
 * Implements a single-line text edit box. Key and mouse events edit a UTF-16 string, move a caret
 * and keep a selection, and draw() shows the visible slice with an optional border, a selection
 * highlight and a blinking caret. OnEvent sends key events to onKey only while the box has the
 * focus, and sends mouse events to onMouse. After a handled key it scrolls so the caret stays in
 * view. If onKey flagged a change through changed(), it also clears the selection and notifies the
 * parent. m_caret, m_selStart, m_selEnd and m_firstVisible are character indices into m_text that
 * editing, hit testing and drawing all share; setText and setMaxLength reset or clamp them when
 * the text is replaced or shortened.
 */
#include "gui/CGUIEditBox.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "device/IOSOperator.h"
#include "gui/GUIElementUtil.h"
#include "gui/IGUIButton.h"
#include "video/IVideoDriver.h"

namespace brindle::gui {

using namespace kiln;
using namespace kiln::event;

namespace {
// Pixels left free between each side of the box and the text. Hit testing, scrolling and drawing
// all subtract the same amount, so a click lands on the character that is drawn there.
constexpr int32_t TEXT_PADDING = 6;
// Length of one caret blink cycle in milliseconds. draw() shows the caret for the first 350 ms of
// each cycle, counted from m_lastEdit.
constexpr uint32_t BLINK_PERIOD_MS = 700;

// Indices into m_states, in the same order as the part names given to it in the constructor.
enum EEditParts : size_t { EEP_BACKGROUND, EEP_LEFT, EEP_RIGHT };

// Virtual-key numbers the box reacts to.
enum : int32_t {
    VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_ESCAPE = 27, VK_END = 35, VK_HOME = 36,
    VK_LEFT = 37, VK_RIGHT = 39, VK_DELETE = 46,
};
} // namespace

// The text goes through setText so the caret starts after it. m_maxLength is still 0 here, so
// nothing is cut.
CGUIEditBox::CGUIEditBox(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const Rect2i& rect,
                         const stringw& text, bool border)
    : IGUIEditBox(environment, parent, id, rect, EGUIET_EDIT_BOX), m_border(border),
      m_states("EditBox", {"Background", "Left", "Right"}) {
    setText(text);
}

// Clears m_font through the same setHeldFont call that setFont uses.
CGUIEditBox::~CGUIEditBox() { setHeldFont(m_font, nullptr); }

void CGUIEditBox::setFont(IGUIFont* font) { setHeldFont(m_font, font); }

void CGUIEditBox::setAnimations(video::ISpritePackage* package, const stringc& prefix) {
    m_states.setAnimations(package, prefix);
}

// Replaces the text and cuts it to m_maxLength when a limit is set (0 means no limit). It then
// puts the caret after the last character, with no selection and with scrolling reset to the
// start.
void CGUIEditBox::setText(const stringw& text) {
    m_text = text;
    if (m_maxLength > 0 && int32_t(m_text.size()) > m_maxLength)
        m_text.resize(size_t(m_maxLength));
    m_caret = int32_t(m_text.size());
    m_firstVisible = 0;
    m_selStart = m_selEnd = 0;
}

// Negative lengths become 0, which means no limit. Shortening the text clamps all four indices to
// the new end. For example, text of 10 characters with the caret at 8 and a new limit of 5 leaves
// the caret at 5.
void CGUIEditBox::setMaxLength(int32_t length) {
    m_maxLength = std::max(0, length);
    if (m_maxLength > 0 && int32_t(m_text.size()) > m_maxLength) {
        m_text.resize(size_t(m_maxLength));
        m_caret = std::min(m_caret, m_maxLength);
        m_selStart = std::min(m_selStart, m_maxLength);
        m_selEnd = std::min(m_selEnd, m_maxLength);
        m_firstVisible = std::min(m_firstVisible, m_maxLength);
    }
}

// Taking the focus selects the whole text, puts the caret at its end and restarts the blink cycle
// so the caret shows at once.
void CGUIEditBox::setFocus() {
    if (m_environment)
        m_environment->setFocus(this);
    m_selStart = 0;
    m_selEnd = m_caret = int32_t(m_text.size());
    m_lastEdit = nowMs(m_environment);
}

// Password boxes show one '*' per character, so indices into m_text stay valid for the shown
// string.
stringw CGUIEditBox::shownText() const { return m_password ? stringw(m_text.size(), u'*') : m_text; }

// Works for either selection direction by ordering the two ends. For example, selStart 7 and
// selEnd 3 erase characters 3 to 6 and leave the caret at 3.
void CGUIEditBox::deleteSelection() {
    const int32_t a = std::min(m_selStart, m_selEnd), b = std::max(m_selStart, m_selEnd);
    m_text.erase(size_t(a), size_t(b - a));
    m_caret = a;
    m_selStart = m_selEnd = 0;
    changed();
}

// Typed or pasted text first replaces any selection, then goes in at the caret, which moves past
// it. Scrolling and the change event follow later, in OnEvent.
void CGUIEditBox::insert(const stringw& text) {
    if (hasSelection())
        deleteSelection();
    m_text.insert(size_t(m_caret), text);
    m_caret += int32_t(text.size());
    changed();
}

bool CGUIEditBox::OnEvent(const SEvent& event) {
    if (isEnabled()) {
        // A focus-lost event not raised by this box (the environment sends it with the root as
        // caller) ends any mouse drag. It is not consumed, so the base class still sees it.
        if (event.type == EET_GUI && event.gui.kind == EGET_FOCUS_LOST && event.gui.caller != this) {
            m_mouseSelecting = false;
        } else if (event.type == EET_KEY && m_environment->hasFocus(this)) {
            // Reset before each key, so only a change made by this key raises
            // EGET_EDITBOX_CHANGED.
            m_changed = false;
            const bool handled = onKey(event.key);
            if (handled) {
                // Runs after every handled key, including pure caret moves, so the caret stays
                // visible.
                scrollToCaret();
                if (m_changed) {
                    m_lastEdit = nowMs(m_environment);
                    m_selStart = m_selEnd = 0;
                    raiseToParent(EGET_EDITBOX_CHANGED);
                }
                return true;
            }
        } else if (event.type == EET_MOUSE && onMouse(event.mouse)) {
            return true;
        }
    }
    // Events for a disabled box, unconsumed keys such as Escape, and mouse events onMouse declines
    // all fall through to the base class.
    return IGUIEditBox::OnEvent(event);
}

// Returns true when the key is consumed. Releases are never consumed. Paste and typed characters
// are handled by their kind before any key code is looked at.
bool CGUIEditBox::onKey(const SEvent::Key& key) {
    const int32_t length = int32_t(m_text.size());
    if (key.kind == EKK_RELEASED)
        return false;
    if (key.kind == EKK_PASTE) {
        IOSOperator* os = m_environment->getOSOperator();
        const char* clip = os ? os->getTextFromClipboard() : nullptr;
        // An empty or unavailable clipboard still consumes the paste, without changing anything.
        if (clip && *clip)
            insert(utf8ToUtf16(clip));
        return true;
    }
    if (key.kind == EKK_CHARACTER) {
        // Character codes 29 and below are neither typed nor consumed.
        if (key.character <= 29)
            return false;
        // At the length limit the character is swallowed without being inserted, so it is still
        // consumed.
        if (m_maxLength == 0 || length < m_maxLength)
            insert(stringw(1, char16_t(key.character)));
        return true;
    }
    if (key.kind != EKK_PRESSED)
        return false;
    // Any pressed key restarts the blink cycle, so the caret is visible right after it moves.
    m_lastEdit = nowMs(m_environment);
    switch (key.keyCode) {
    case VK_BACK:
        if (m_text.empty())
            return true;
        if (hasSelection()) {
            deleteSelection();
        } else if (m_caret > 0) {
            // Without a selection, Backspace removes the character before the caret; at caret 0
            // nothing changes.
            m_text.erase(size_t(m_caret - 1), 1);
            --m_caret;
            changed();
        }
        return true;
    case VK_DELETE:
        if (m_text.empty())
            return true;
        if (hasSelection()) {
            deleteSelection();
        } else if (m_caret < length) {
            m_text.erase(size_t(m_caret), 1);
            changed();
        }
        // Keeps the caret inside the text after the deletion, whichever branch ran.
        m_caret = std::min(m_caret, int32_t(m_text.size()));
        return true;
    case VK_HOME:
    case VK_END:
    case VK_LEFT:
    case VK_RIGHT:
        // Moving the caret by key drops the selection instead of extending it.
        if (key.keyCode == VK_HOME)
            m_caret = 0;
        else if (key.keyCode == VK_END)
            m_caret = length;
        else if (key.keyCode == VK_LEFT)
            m_caret = std::max(0, m_caret - 1);
        else
            m_caret = std::min(length, m_caret + 1);
        m_selStart = m_selEnd = 0;
        return true;
    case VK_TAB:
        // Tab moves the focus and is consumed.
        focusNextEditBox();
        return true;
    case VK_RETURN: {
        // Enter tells the parent first. Then, if a button id is set and the element found by that
        // id from the root is a button, it clicks that button.
        raiseToParent(EGET_APPLY);
        if (m_buttonId != -1)
            if (auto* button = dynamic_cast<IGUIButton*>(
                    m_environment->getRootGUIElement()->getElementFromId(m_buttonId, true)))
                button->fakeButtonClick();
        return true;
    }
    case VK_ESCAPE:
        // Escape is not consumed, so OnEvent passes it to IGUIEditBox::OnEvent.
        return false;
    default:
        // Other keys arrive again as characters; the game does not see them while typing.
        return true;
    }
}

// Climbs out of layout containers so the search covers the enclosing non-layout element rather
// than only the layout holding this box. The climb stops at an element with no parent.
void CGUIEditBox::focusNextEditBox() {
    IGUIElement* scope = m_parent;
    while (scope && scope->getType() == EGUIET_LAYOUT && scope->getParent())
        scope = scope->getParent();
    if (!scope)
        return;
    // The ids after this box's, one by one, until one is missing: the first edit box among them
    // takes the focus. One walk of the scope finds every element that could be next (the first
    // of each id in walk order, as a search by id would), instead of one walk per id.
    std::unordered_map<int32_t, IGUIElement*> later;
    // Depth-first walk with an explicit stack of (element, next child index) pairs. emplace keeps
    // the first element met for each id.
    std::vector<std::pair<const IGUIElement*, size_t>> stack{{scope, 0}};
    while (!stack.empty()) {
        auto& [element, index] = stack.back();
        const auto& children = element->getChildren();
        if (index >= children.size()) {
            stack.pop_back();
            continue;
        }
        // The index is advanced before the push, because emplace_back can reallocate the stack and
        // the element and index references would then no longer be valid.
        IGUIElement* child = children[index++];
        // Only ids above this box's own can be picked, so only those are collected.
        if (child->getID() > m_id)
            later.emplace(child->getID(), child);
        stack.emplace_back(child, 0);
    }
    // Tries m_id+1, m_id+2 and so on in turn. With id 5, where 6 is a button and 7 is an edit box,
    // the focus goes to 7; if there is no 6, the search stops at once. The bound keeps ++id from
    // overflowing.
    for (int32_t id = m_id; id < INT32_MAX;) {
        auto it = later.find(++id);
        if (it == later.end())
            return;
        if (auto* box = dynamic_cast<CGUIEditBox*>(it->second)) {
            box->setFocus();
            return;
        }
    }
}

// Measures the shown (possibly masked) text from the first visible character, with x made relative
// to the padded text start. It then maps the result back to an index into m_text. Without a font
// the caret position is returned unchanged.
int32_t CGUIEditBox::characterAt(int32_t x) const {
    IGUIFont* font = fontOf(m_environment, m_font);
    if (!font)
        return m_caret;
    const stringw shown = shownText().substr(size_t(std::min<int32_t>(m_firstVisible, int32_t(m_text.size()))));
    const int32_t i = font->getCharacterFromPos(shown.c_str(), x - (m_absoluteRect.upperLeft.x + TEXT_PADDING));
    // A negative result is taken as a point past the last character.
    if (i < 0)
        return int32_t(m_text.size());
    return std::min(int32_t(m_text.size()), m_firstVisible + i);
}

// Click-and-drag selection. A press inside the focused box anchors the selection at the character
// under the mouse, moves extend it, and the release fixes its end. m_mouseSelecting marks a drag
// in progress.
bool CGUIEditBox::onMouse(const SEvent::Mouse& mouse) {
    const Pos2i at(mouse.x, mouse.y);
    switch (mouse.kind) {
    case EMK_LEFT_PRESSED:
        if (!m_absoluteRect.isPointInside(at))
            return false;
        // A press that gives the box the focus only selects everything, through setFocus. Placing
        // the caret starts with the next press.
        if (!m_environment->hasFocus(this)) {
            setFocus();
            return true;
        }
        m_caret = characterAt(mouse.x);
        // A press while a drag is already marked keeps the old anchor.
        if (!m_mouseSelecting)
            m_selStart = m_caret;
        m_selEnd = m_caret;
        m_mouseSelecting = true;
        m_lastEdit = nowMs(m_environment);
        return true;
    case EMK_MOVED:
        // Moves are consumed only during a drag.
        if (!m_mouseSelecting)
            return false;
        m_caret = m_selEnd = characterAt(mouse.x);
        return true;
    case EMK_LEFT_RELEASED:
        if (!m_mouseSelecting)
            return m_absoluteRect.isPointInside(at);
        // The release after the focusing press keeps the whole text selected; one that ends
        // a drag ends the selection where it is.
        m_caret = m_selEnd = characterAt(mouse.x);
        m_mouseSelecting = false;
        return true;
    default:
        return false;
    }
}

// Moves m_firstVisible one character per step. It moves left while the caret is before it, and
// right while the text between it and the caret is wider than the box minus a margin. For example,
// a box 200 wide leaves 188 pixels; if "_ " measures 8, the margin is 16 and scrolling starts once
// the text before the caret passes 172. At most 100 steps run per call.
void CGUIEditBox::scrollToCaret() {
    IGUIFont* font = fontOf(m_environment, m_font);
    if (!font)
        return;
    const int32_t boxWidth = m_absoluteRect.getWidth() - 2 * TEXT_PADDING;
    const int32_t margin = std::min(2 * font->getDimension(u"_ ").width, boxWidth / 2);
    const stringw shown = shownText();
    // The text may have shrunk since the last scroll, so the start is first pulled back inside it.
    m_firstVisible = std::min(m_firstVisible, int32_t(shown.size()));
    for (int32_t step = 0; step < 100; ++step) {
        if (m_caret < m_firstVisible) {
            --m_firstVisible;
            continue;
        }
        const stringw before = shown.substr(size_t(m_firstVisible), size_t(m_caret - m_firstVisible));
        if (m_firstVisible < m_caret && font->getDimension(before.c_str()).width > boxWidth - margin) {
            ++m_firstVisible;
            continue;
        }
        break;
    }
}

// Draws the border parts, then the selection background, the text, the selected part again in the
// highlight colour, and the caret. All of these are clipped to the padded text area inside
// m_clipRect. The children are drawn last.
void CGUIEditBox::draw() {
    if (!m_visible)
        return;
    reportDraw(EGDR_BEFORE_CHILDREN);
    video::IVideoDriver* driver = driverOf(m_environment);
    IGUISkin* skin = skinOf(m_environment);
    m_states.update(skin);
    if (m_border) {
        // The left and right parts keep their own widths at the box ends; the background stretches
        // over the space between them.
        const Size2i left = m_states.size(EEP_LEFT), right = m_states.size(EEP_RIGHT);
        const Rect2i& r = m_absoluteRect;
        drawSliced(driver, m_states.get(EEP_LEFT), Rect2i(r.upperLeft.x, r.upperLeft.y, r.upperLeft.x + left.width, r.lowerRight.y), &m_clipRect, 0);
        drawSliced(driver, m_states.get(EEP_BACKGROUND),
                   Rect2i(r.upperLeft.x + left.width, r.upperLeft.y, r.lowerRight.x - right.width, r.lowerRight.y), &m_clipRect, 0);
        drawSliced(driver, m_states.get(EEP_RIGHT), Rect2i(r.lowerRight.x - right.width, r.upperLeft.y, r.lowerRight.x, r.lowerRight.y), &m_clipRect, 0);
    }
    IGUIFont* font = fontOf(skin, m_font);
    if (font) {
        const Rect2i textArea(m_absoluteRect.upperLeft.x + TEXT_PADDING, m_absoluteRect.upperLeft.y,
                              m_absoluteRect.lowerRight.x - TEXT_PADDING, m_absoluteRect.lowerRight.y);
        const Rect2i clip = clipRect(m_clipRect, textArea);
        // The text itself unless it must be masked: no copy per frame for ordinary boxes.
        const stringw masked = m_password ? shownText() : stringw();
        const stringw& shown = m_password ? masked : m_text;
        const size_t first = size_t(std::min<int32_t>(m_firstVisible, int32_t(shown.size())));
        // Pixel x of a character index: the width of the shown text from the first visible
        // character up to it. Indices at or before the first visible one map to the left edge.
        const auto xOf = [&](int32_t index) {
            if (index <= int32_t(first))
                return textArea.upperLeft.x;
            return textArea.upperLeft.x + font->getDimension(shown.substr(first, size_t(index) - first).c_str()).width;
        };
        const int32_t h = m_lineHeight.of(font);
        // Centres one line of height h vertically in the box.
        const int32_t y = textArea.upperLeft.y + (textArea.getHeight() - h) / 2;
        // Text and caret use the override colour when it is enabled, otherwise a skin colour.
        const video::ArgbColor color = m_useOverride ? m_overrideColor : skinColor(skin, 8);
        if (hasSelection() && driver) {
            const int32_t a = std::min(m_selStart, m_selEnd), b = std::max(m_selStart, m_selEnd);
            driver->draw2DRectangle(skinColor(skin, 10, 0xFF08246B), Rect2i(xOf(a), y, xOf(b), y + h), &clip);
        }
        font->draw(shown.c_str() + first, Rect2i(textArea.upperLeft.x, y, textArea.lowerRight.x, y + h), color, 0, 0, &clip);
        if (hasSelection()) {
            // The selected characters again, in the highlight text colour over the selection.
            const int32_t a = std::max<int32_t>(int32_t(first), std::min(m_selStart, m_selEnd));
            const int32_t b = std::max(m_selStart, m_selEnd);
            if (b > a) {
                const stringw part = shown.substr(size_t(a), size_t(b - a));
                font->draw(part.c_str(), Rect2i(xOf(a), y, textArea.lowerRight.x, y + h),
                           skinColor(skin, 11, 0xFFFFFFFF), 0, 0, &clip);
            }
        }
        // Shown only while focused, for the first 350 ms of each 700 ms cycle. The cycle is
        // measured from the last edit, click or pressed key.
        if (m_environment && m_environment->hasFocus(this) &&
            (nowMs(m_environment) - m_lastEdit) % BLINK_PERIOD_MS <= 349) {
            const int32_t cx = xOf(m_caret);
            // The caret is an underscore drawn at the x of the caret index.
            font->draw(u"_", Rect2i(cx, y, cx + h, y + h), color, 0, 0, &clip);
        }
    }
    drawChildren();
    reportDraw(EGDR_AFTER_CHILDREN);
}

} // namespace brindle::gui
