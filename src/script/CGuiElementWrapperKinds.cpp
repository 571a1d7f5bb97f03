// Component methods that apply to some element kinds only. Each looks at the element's kind
// first; on any other kind it does nothing and returns nothing.
#include "gui/IGUIButton.h"
#include "gui/IGUICheckBox.h"
#include "gui/IGUIComboBox.h"
#include "gui/IGUIDetachableFrame.h"
#include "gui/IGUIEditBox.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUILayout.h"
#include "gui/IGUIListBox.h"
#include "gui/IGUIRadioList.h"
#include "gui/IGUIScrollBar.h"
#include "gui/IGUIStaticText.h"
#include "gui/IGUITabButtonRow.h"
#include "gui/IGUIWindow.h"
#include "script/CGuiElementWrapper.h"
#include "script/CLuaGuiLibrary.h"
#include "script/GuiWrapperArgs.h"

namespace kiln::lua {

using namespace guiargs;
using namespace gui;
using W = CGuiElementWrapper;

namespace {

// Casts with dynamic_cast, so a null element and an element of the right kind code that lacks
// interface T both give null. Every method below then does nothing and returns nothing.
template <class T>
T* as(IGUIElement* e) {
    return e ? dynamic_cast<T*>(e) : nullptr;
}

} // namespace

// ---- text, colour and looks of several kinds ----

int W::setFont(lua_State* L) {
    // The kind list is the first filter and the cast chain below is the second. When an element
    // implements more than one of these interfaces, the first matching branch is the one that
    // runs.
    IGUIElement* e = ofKind({EGUIET_STATIC_TEXT, EGUIET_BUTTON, EGUIET_CHECK_BOX, EGUIET_EDIT_BOX,
                             EGUIET_TAB_BUTTON_ROW});
    // Without argument 1 no font is loaded, so an element keeps its current font.
    if (!e || !has(L, 1))
        return 0;
    // The font is loaded once, through the library, and the same pointer is handed to whichever
    // branch matches.
    IGUIFont* font = m_library->loadFont(L, guiargs::string(L, 1));
    if (auto* t = as<IGUIStaticText>(e))
        t->setFont(font);
    else if (auto* b = as<IGUIButton>(e))
        b->setFont(font);
    else if (auto* c = as<IGUICheckBox>(e))
        c->setFont(font);
    else if (auto* x = as<IGUIEditBox>(e))
        x->setFont(font);
    else if (auto* r = as<IGUITabButtonRow>(e))
        r->setFont(font);
    return 0;
}

// The colour is read from argument 1 onward. The method only acts when has reports argument 4, so
// a call with three components changes nothing.
int W::setTextColor(lua_State* L) {
    IGUIElement* e = ofKind({EGUIET_STATIC_TEXT, EGUIET_TEXT_BUTTON, EGUIET_BUTTON, EGUIET_CHECK_BOX,
                             EGUIET_EDIT_BOX, EGUIET_TAB_BUTTON_ROW, EGUIET_RADIO_LIST});
    if (!e || !has(L, 4))
        return 0;
    const video::ArgbColor c = color(L, 1);
    if (auto* t = as<IGUIStaticText>(e))
        t->setOverrideColor(c);
    else if (auto* b = as<IGUIButton>(e)) {
        // The colour is set before the override is switched on, so the first frame drawn with the
        // override already uses the new colour.
        b->setOverrideColor(c);
        b->enableOverrideColor(true); // scripts have no other way to switch it on for buttons
    } else if (auto* x = as<IGUICheckBox>(e))
        x->setOverrideColor(c);
    else if (auto* x = as<IGUIEditBox>(e))
        x->setOverrideColor(c);
    else if (auto* r = as<IGUIRadioList>(e))
        r->setOverrideColor(c);
    else if (auto* t = as<IGUITabButtonRow>(e))
        t->setOverrideColor(c);
    return 0;
}

// Only static text reports its override colour; every other kind gets no values back.
int W::getOverrideColor(lua_State* L) {
    auto* t = as<IGUIStaticText>(ofKind({EGUIET_STATIC_TEXT}));
    if (!t)
        return 0;
    // Alpha, red, then blue before green: the order games have always read it in.
    const uint32_t c = t->getOverrideColor().color;
    // Worked example: for c = 0x80FF4020 the four pushes give 128, 255, 32 and 64, in that order.
    lua_pushinteger(L, (c >> 24) & 0xFF);
    lua_pushinteger(L, (c >> 16) & 0xFF);
    lua_pushinteger(L, c & 0xFF);
    lua_pushinteger(L, (c >> 8) & 0xFF);
    return 4;
}

// Only static text and edit boxes can switch their override colour on or off. A button's override
// is switched on by setTextColor instead.
int W::enableOverrideColor(lua_State* L) {
    IGUIElement* e = ofKind({EGUIET_STATIC_TEXT, EGUIET_EDIT_BOX});
    if (!e || !has(L, 1))
        return 0;
    if (auto* t = as<IGUIStaticText>(e))
        t->enableOverrideColor(boolean(L, 1));
    else if (auto* x = as<IGUIEditBox>(e))
        x->enableOverrideColor(boolean(L, 1));
    return 0;
}

// Both the package name (or nil) and the prefix must be passed. A call with only one argument
// changes nothing.
int W::setAnimations(lua_State* L) {
    IGUIElement* e = ofKind({EGUIET_BUTTON, EGUIET_CHECK_BOX, EGUIET_EDIT_BOX, EGUIET_WINDOW, EGUIET_TAB_BUTTON_ROW});
    if (!e || !has(L, 2))
        return 0;
    // nil: the skin's package, followed when the skin changes.
    video::ISpritePackage* package =
        lua_isnil(L, 1) ? nullptr : m_library->loadPackage(L, guiargs::string(L, 1));
    // The same prefix goes to every kind. Only the button branch reads a third argument, which
    // defaults to true.
    const stringc prefix = guiargs::string(L, 2);
    if (auto* b = as<IGUIButton>(e))
        b->setAnimations(package, prefix, optBoolean(L, 3, true));
    else if (auto* c = as<IGUICheckBox>(e))
        c->setAnimations(package, prefix);
    else if (auto* x = as<IGUIEditBox>(e))
        x->setAnimations(package, prefix);
    else if (auto* w = as<IGUIWindow>(e))
        w->setAnimations(package, prefix);
    else if (auto* t = as<IGUITabButtonRow>(e))
        t->setAnimations(package, prefix);
    return 0;
}

// ---- static text ----

int W::setWordWrap(lua_State* L) {
    if (auto* t = as<IGUIStaticText>(ofKind({EGUIET_STATIC_TEXT})))
        t->setWordWrap(boolean(L, 1));
    return 0;
}

// Returns one integer for static text and nothing for any other kind.
int W::getTextHeight(lua_State* L) {
    auto* t = as<IGUIStaticText>(ofKind({EGUIET_STATIC_TEXT}));
    return t ? returnInteger(L, t->getTextHeight()) : 0;
}

// A missing argument counts as 0 for each of the two alignment values.
int W::setTextAlignment(lua_State* L) {
    if (auto* t = as<IGUIStaticText>(ofKind({EGUIET_STATIC_TEXT})))
        t->setTextAlignment(optInteger(L, 1, 0), optInteger(L, 2, 0));
    return 0;
}

// All three arguments are required: the package name, the icon name and the flag. With fewer, no
// package is loaded and nothing changes.
int W::setParagraphIcon(lua_State* L) {
    auto* t = as<IGUIStaticText>(ofKind({EGUIET_STATIC_TEXT}));
    if (!t || !has(L, 3))
        return 0;
    video::ISpritePackage* package = m_library->loadPackage(L, guiargs::string(L, 1));
    t->setParagraphIcon(package, guiargs::string(L, 2), boolean(L, 3));
    return 0;
}

int W::activateProgressiveReveal(lua_State* L) {
    if (auto* t = as<IGUIStaticText>(ofKind({EGUIET_STATIC_TEXT})))
        t->activateProgressiveReveal(boolean(L, 1));
    return 0;
}

// Returns the element's total reveal time as one integer; other kinds get nothing.
int W::getTotalProgressiveTime(lua_State* L) {
    auto* t = as<IGUIStaticText>(ofKind({EGUIET_STATIC_TEXT}));
    return t ? returnInteger(L, t->getTotalProgressiveTime()) : 0;
}

int W::packSize(lua_State*) {
    if (auto* t = as<IGUIStaticText>(ofKind({EGUIET_STATIC_TEXT})))
        t->packSize();
    return 0;
}

// Scripts can only switch this on; no method passes false.
int W::activateOffsetScrollingToEnsureVisibleText(lua_State*) {
    if (auto* t = as<IGUIStaticText>(ofKind({EGUIET_STATIC_TEXT})))
        t->activateOffsetScrollingToEnsureVisibleText(true);
    return 0;
}

// ---- button, check box ----

int W::setIsPushButton(lua_State* L) {
    // Like every setter of this group, this reads argument 1 through boolean and has no has()
    // guard, so a missing argument goes through the same conversion.
    if (auto* b = as<IGUIButton>(ofKind({EGUIET_BUTTON})))
        b->setIsPushButton(boolean(L, 1));
    return 0;
}

int W::setPressed(lua_State* L) {
    if (auto* b = as<IGUIButton>(ofKind({EGUIET_BUTTON})))
        b->setPressed(boolean(L, 1));
    return 0;
}

int W::isPressed(lua_State* L) {
    auto* b = as<IGUIButton>(ofKind({EGUIET_BUTTON}));
    return b ? returnBoolean(L, b->isPressed()) : 0;
}

// Any code the callback runs, including remove on this component, happens inside this call.
int W::fakeButtonClick(lua_State*) {
    if (auto* b = as<IGUIButton>(ofKind({EGUIET_BUTTON})))
        b->fakeButtonClick(); // the click callback runs before this returns
    return 0;
}

int W::setChecked(lua_State* L) {
    if (auto* c = as<IGUICheckBox>(ofKind({EGUIET_CHECK_BOX})))
        c->setChecked(boolean(L, 1));
    return 0;
}

int W::isChecked(lua_State* L) {
    auto* c = as<IGUICheckBox>(ofKind({EGUIET_CHECK_BOX}));
    return c ? returnBoolean(L, c->isChecked()) : 0;
}

// ---- lists: the combo box and the list box share these ----

int W::getItemCount(lua_State* L) {
    // The radio list is accepted here too, so this is the only list getter that counts radio
    // buttons.
    IGUIElement* e = ofKind({EGUIET_COMBO_BOX, EGUIET_LIST_BOX, EGUIET_RADIO_LIST});
    if (auto* c = as<IGUIComboBox>(e))
        return returnInteger(L, c->getItemCount());
    if (auto* l = as<IGUIListBox>(e))
        return returnInteger(L, l->getItemCount());
    if (auto* r = as<IGUIRadioList>(e))
        return returnInteger(L, r->getItemCount());
    return 0;
}

// A missing index reads as 0, the first item. When the list gives back a null item pointer, the
// script gets no value.
int W::getTextItem(lua_State* L) {
    IGUIElement* e = ofKind({EGUIET_COMBO_BOX, EGUIET_LIST_BOX});
    const stringw* item = nullptr;
    if (auto* c = as<IGUIComboBox>(e))
        item = c->getItem(optInteger(L, 1, 0));
    else if (auto* l = as<IGUIListBox>(e))
        item = l->getTextItem(optInteger(L, 1, 0));
    if (!item)
        return 0;
    CLuaWChar::push(L, *item);
    return 1;
}

// For a combo box, the integer returned by addItem is passed on to the script. A list box returns
// nothing.
int W::addTextItem(lua_State* L) {
    IGUIElement* e = ofKind({EGUIET_COMBO_BOX, EGUIET_LIST_BOX});
    if (!e || !has(L, 1))
        return 0;
    if (auto* c = as<IGUIComboBox>(e))
        return returnInteger(L, c->addItem(text(L, 1)));
    if (auto* l = as<IGUIListBox>(e))
        l->addTextItem(text(L, 1));
    return 0;
}

int W::clear(lua_State*) {
    IGUIElement* e = ofKind({EGUIET_COMBO_BOX, EGUIET_LIST_BOX});
    if (auto* c = as<IGUIComboBox>(e))
        c->clear();
    else if (auto* l = as<IGUIListBox>(e))
        l->clear();
    return 0;
}

// Returns whatever index the combo box or list box reports, as one integer.
int W::getSelected(lua_State* L) {
    IGUIElement* e = ofKind({EGUIET_COMBO_BOX, EGUIET_LIST_BOX});
    if (auto* c = as<IGUIComboBox>(e))
        return returnInteger(L, c->getSelected());
    if (auto* l = as<IGUIListBox>(e))
        return returnInteger(L, l->getSelected());
    return 0;
}

int W::setSelected(lua_State* L) {
    IGUIElement* e = ofKind({EGUIET_COMBO_BOX, EGUIET_LIST_BOX});
    if (auto* c = as<IGUIComboBox>(e))
        c->setSelected(optInteger(L, 1, 0));
    else if (auto* l = as<IGUIListBox>(e))
        l->setSelected(optInteger(L, 1, 0));
    return 0;
}

int W::setSelectable(lua_State* L) {
    if (auto* l = as<IGUIListBox>(ofKind({EGUIET_LIST_BOX})))
        l->setSelectable(boolean(L, 1));
    return 0;
}

// Without an index nothing is removed; integer is only read once has confirms argument 1.
int W::removeItem(lua_State* L) {
    auto* l = as<IGUIListBox>(ofKind({EGUIET_LIST_BOX}));
    if (l && has(L, 1))
        l->removeItem(integer(L, 1));
    return 0;
}

int W::addRadioButton(lua_State* L) {
    if (auto* r = as<IGUIRadioList>(ofKind({EGUIET_RADIO_LIST})))
        r->addRadioButton(text(L, 1));
    return 0;
}

// With no argument the selection is set to -1.
int W::setSelection(lua_State* L) {
    if (auto* r = as<IGUIRadioList>(ofKind({EGUIET_RADIO_LIST})))
        r->setSelection(optInteger(L, 1, -1));
    return 0;
}

int W::getSelection(lua_State* L) {
    auto* r = as<IGUIRadioList>(ofKind({EGUIET_RADIO_LIST}));
    return r ? returnInteger(L, r->getSelection()) : 0;
}

// ---- edit box ----

int W::setMaxLength(lua_State* L) {
    // A missing argument passes 0.
    if (auto* x = as<IGUIEditBox>(ofKind({EGUIET_EDIT_BOX})))
        x->setMaxLength(optInteger(L, 1, 0));
    return 0;
}

int W::getMaxLength(lua_State* L) {
    auto* x = as<IGUIEditBox>(ofKind({EGUIET_EDIT_BOX}));
    return x ? returnInteger(L, x->getMaxLength()) : 0;
}

int W::setPassword(lua_State* L) {
    if (auto* x = as<IGUIEditBox>(ofKind({EGUIET_EDIT_BOX})))
        x->setPasswordBox(boolean(L, 1));
    return 0;
}

int W::setFocus(lua_State*) {
    if (auto* x = as<IGUIEditBox>(ofKind({EGUIET_EDIT_BOX})))
        x->setFocus();
    return 0;
}

// The other component is found by name through the library, and its ID is stored on the edit box.
// When no component has that name, nothing changes.
int W::setAssociatedButton(lua_State* L) {
    auto* x = as<IGUIEditBox>(ofKind({EGUIET_EDIT_BOX}));
    if (!x)
        return 0;
    if (CGuiElementWrapper* button = m_library->findByName(guiargs::string(L, 1)))
        x->setAssociatedButton(button->getID());
    return 0;
}

// ---- layouts ----

namespace {
// Windows and detachable frames pass the kind check below, but they are only sorted when they also
// implement IGUILayout.
IGUILayout* layoutOf(IGUIElement* e) { return as<IGUILayout>(e); }
} // namespace

// Both spacings default to 5 and both flags default to false.
int W::sortFlow(lua_State* L) {
    if (auto* l = layoutOf(ofKind({EGUIET_LAYOUT, EGUIET_WINDOW, EGUIET_DETACHABLE_FRAME})))
        l->sortFlow(optInteger(L, 1, 5), optInteger(L, 2, 5), optBoolean(L, 3, false), optBoolean(L, 4, false));
    return 0;
}

int W::sortVertically(lua_State* L) {
    if (auto* l = layoutOf(ofKind({EGUIET_LAYOUT, EGUIET_WINDOW, EGUIET_DETACHABLE_FRAME})))
        l->sortVertically(optInteger(L, 1, 5), optBoolean(L, 2, true));
    return 0;
}

int W::sortHorizontally(lua_State* L) {
    if (auto* l = layoutOf(ofKind({EGUIET_LAYOUT, EGUIET_WINDOW, EGUIET_DETACHABLE_FRAME})))
        l->sortHorizontally(optInteger(L, 1, 5));
    return 0;
}

// The fourth argument to sortRiver is always false; scripts cannot set it.
int W::sortRiver(lua_State* L) {
    if (auto* l = layoutOf(ofKind({EGUIET_LAYOUT, EGUIET_WINDOW, EGUIET_DETACHABLE_FRAME})))
        l->sortRiver(optBoolean(L, 1, true), optInteger(L, 2, 5), optInteger(L, 3, 5), false);
    return 0;
}

// Returns whatever pushRect pushes for the layout's client rectangle, or nothing when the element
// is not a layout.
int W::getContentArea(lua_State* L) {
    auto* l = layoutOf(ofKind({EGUIET_LAYOUT, EGUIET_WINDOW, EGUIET_DETACHABLE_FRAME}));
    return l ? pushRect(L, l->getClientRect()) : 0;
}

// ---- detachable frame ----

namespace {
IGUIDetachableFrame* frameOf(IGUIElement* e) { return as<IGUIDetachableFrame>(e); }
} // namespace

// The font name is read whether or not argument 1 was passed; guiargs::string decides what an
// absent argument yields.
int W::setPopupMenuTitleFont(lua_State* L) {
    if (auto* f = frameOf(ofKind({EGUIET_DETACHABLE_FRAME})))
        f->setPopupMenuTitleFont(m_library->loadFont(L, guiargs::string(L, 1)));
    return 0;
}

int W::setPopupMenuItemsFont(lua_State* L) {
    if (auto* f = frameOf(ofKind({EGUIET_DETACHABLE_FRAME})))
        f->setPopupMenuItemsFont(m_library->loadFont(L, guiargs::string(L, 1)));
    return 0;
}

// Both the caption and the integer must be passed; with only the caption, no option is added.
int W::addMenuOption(lua_State* L) {
    auto* f = frameOf(ofKind({EGUIET_DETACHABLE_FRAME}));
    if (f && has(L, 2))
        f->addMenuOption(text(L, 1), integer(L, 2));
    return 0;
}

int W::setResizable(lua_State* L) {
    auto* f = frameOf(ofKind({EGUIET_DETACHABLE_FRAME}));
    if (!f)
        return 0;
    // The minimum size counts only when both are given.
    if (has(L, 3))
        f->setResizable(boolean(L, 1), integer(L, 2), integer(L, 3));
    else
        f->setResizable(boolean(L, 1));
    return 0;
}

int W::setLocked(lua_State* L) {
    if (auto* f = frameOf(ofKind({EGUIET_DETACHABLE_FRAME})))
        f->setLocked(boolean(L, 1));
    return 0;
}

int W::setFadeable(lua_State* L) {
    if (auto* f = frameOf(ofKind({EGUIET_DETACHABLE_FRAME})))
        f->setFadeable(boolean(L, 1));
    return 0;
}

int W::setLockable(lua_State* L) {
    if (auto* f = frameOf(ofKind({EGUIET_DETACHABLE_FRAME})))
        f->setLockable(boolean(L, 1));
    return 0;
}

int W::setHideable(lua_State* L) {
    if (auto* f = frameOf(ofKind({EGUIET_DETACHABLE_FRAME})))
        f->setHideable(boolean(L, 1));
    return 0;
}

int W::stopDragging(lua_State*) {
    if (auto* f = frameOf(ofKind({EGUIET_DETACHABLE_FRAME})))
        f->stopDragging();
    return 0;
}

// Unlike setLocked and the other frame flags, this one needs argument 1 to be present.
int W::setMenuVisible(lua_State* L) {
    auto* f = frameOf(ofKind({EGUIET_DETACHABLE_FRAME}));
    if (f && has(L, 1))
        f->setMenuVisible(boolean(L, 1));
    return 0;
}

// ---- tab button row ----

namespace {
IGUITabButtonRow* rowOf(IGUIElement* e) { return as<IGUITabButtonRow>(e); }
} // namespace

// Returns the integer that addTab gives back. The second argument defaults to true.
int W::addTab(lua_State* L) {
    auto* r = rowOf(ofKind({EGUIET_TAB_BUTTON_ROW}));
    if (!r || !has(L, 1))
        return 0;
    return returnInteger(L, r->addTab(text(L, 1), optBoolean(L, 2, true)));
}

int W::getTabCount(lua_State* L) {
    auto* r = rowOf(ofKind({EGUIET_TAB_BUTTON_ROW}));
    return r ? returnInteger(L, r->getTabCount()) : 0;
}

// Pushes the caption as a wide string. The index is passed to the row without a range check here.
int W::getTabCaption(lua_State* L) {
    auto* r = rowOf(ofKind({EGUIET_TAB_BUTTON_ROW}));
    if (!r || !has(L, 1))
        return 0;
    CLuaWChar::push(L, r->getTabCaption(integer(L, 1)));
    return 1;
}

int W::setActiveTab(lua_State* L) {
    auto* r = rowOf(ofKind({EGUIET_TAB_BUTTON_ROW}));
    if (r && has(L, 1))
        r->setActiveTab(integer(L, 1));
    return 0;
}

int W::highlightTab(lua_State* L) {
    auto* r = rowOf(ofKind({EGUIET_TAB_BUTTON_ROW}));
    if (r && has(L, 1))
        r->highlightTab(integer(L, 1), optBoolean(L, 2, true));
    return 0;
}

int W::getActiveTab(lua_State* L) {
    auto* r = rowOf(ofKind({EGUIET_TAB_BUTTON_ROW}));
    return r ? returnInteger(L, r->getActiveTab()) : 0;
}

// As with setTextColor, all four colour components from argument 1 must be present.
int W::setHighlightColor(lua_State* L) {
    auto* r = rowOf(ofKind({EGUIET_TAB_BUTTON_ROW}));
    if (r && has(L, 4))
        r->setHighlightColor(color(L, 1));
    return 0;
}

// ---- scroll bar ----

int W::setMax(lua_State* L) {
    if (auto* s = as<IGUIScrollBar>(ofKind({EGUIET_SCROLL_BAR})))
        s->setMax(optInteger(L, 1, 0));
    return 0;
}

int W::setPos(lua_State* L) {
    if (auto* s = as<IGUIScrollBar>(ofKind({EGUIET_SCROLL_BAR})))
        s->setPos(optInteger(L, 1, 0));
    return 0;
}

// Returns the bar's position as one integer; other kinds get nothing.
int W::getPos(lua_State* L) {
    auto* s = as<IGUIScrollBar>(ofKind({EGUIET_SCROLL_BAR}));
    return s ? returnInteger(L, s->getPos()) : 0;
}

} // namespace kiln::lua
