// The component object: construction, callbacks, the method table and the methods every
// element kind has. The methods of particular kinds are in CGuiElementWrapperKinds.cpp.
#include "script/CGuiElementWrapper.h"

#include <algorithm>

#include "gui/IGUIStaticText.h"
#include "script/CLuaGuiLibrary.h"
#include "script/CLuaManager.h"
#include "script/GuiWrapperArgs.h"

namespace kiln::lua {

using namespace guiargs;
using W = CGuiElementWrapper;

// Lunamatic reads this table up to the {nullptr, nullptr} entry and exposes each name as a method
// of the script object. Every wrapper gets every entry, whatever kind of element it wraps; the
// kind-specific methods are defined in the other file.
const Lunamatic<W>::RegType W::methods[] = {
    {"remove", &W::remove},
    {"getRelativePosition", &W::getRelativePosition},
    {"setRelativePosition", &W::setRelativePosition},
    {"setWidth", &W::setWidth},
    {"setHeight", &W::setHeight},
    {"hasBeenResized", &W::hasBeenResized},
    {"getAbsolutePosition", &W::getAbsolutePosition},
    {"getAbsoluteClippingRect", &W::getAbsoluteClippingRect},
    {"getParentAbsoluteClippingRect", &W::getParentAbsoluteClippingRect},
    {"updateAbsolutePosition", &W::updateAbsolutePosition},
    {"move", &W::move},
    {"moveTo", &W::moveTo},
    {"centerOnParent", &W::centerOnParent},
    {"isVisible", &W::isVisible},
    {"isEnabled", &W::isEnabled},
    {"isFixed", &W::isFixed},
    {"isNoClip", &W::isNoClip},
    {"setVisible", &W::setVisible},
    {"setEnabled", &W::setEnabled},
    {"setFixed", &W::setFixed},
    {"setNoClip", &W::setNoClip},
    {"doesReportOnDraw", &W::doesReportOnDraw},
    {"setReportOnDraw", &W::setReportOnDraw},
    {"setText", &W::setText},
    {"getText", &W::getText},
    {"setRiver", &W::setRiver},
    {"getRiver", &W::getRiver},
    {"getPreferredSize", &W::getPreferredSize},
    {"bringToFront", &W::bringToFront},
    {"setFont", &W::setFont},
    {"setTextColor", &W::setTextColor},
    {"getOverrideColor", &W::getOverrideColor},
    {"enableOverrideColor", &W::enableOverrideColor},
    {"setWordWrap", &W::setWordWrap},
    {"getTextHeight", &W::getTextHeight},
    {"setTextAlignment", &W::setTextAlignment},
    {"setParagraphIcon", &W::setParagraphIcon},
    {"activateProgressiveReveal", &W::activateProgressiveReveal},
    {"getTotalProgressiveTime", &W::getTotalProgressiveTime},
    {"packSize", &W::packSize},
    {"activateOffsetScrollingToEnsureVisibleText", &W::activateOffsetScrollingToEnsureVisibleText},
    {"setAnimations", &W::setAnimations},
    {"setIsPushButton", &W::setIsPushButton},
    {"setPressed", &W::setPressed},
    {"isPressed", &W::isPressed},
    {"fakeButtonClick", &W::fakeButtonClick},
    {"setChecked", &W::setChecked},
    {"isChecked", &W::isChecked},
    {"getItemCount", &W::getItemCount},
    {"getTextItem", &W::getTextItem},
    {"addTextItem", &W::addTextItem},
    {"clear", &W::clear},
    {"getSelected", &W::getSelected},
    {"setSelected", &W::setSelected},
    {"setMaxLength", &W::setMaxLength},
    {"getMaxLength", &W::getMaxLength},
    {"setPassword", &W::setPassword},
    {"setFocus", &W::setFocus},
    {"setAssociatedButton", &W::setAssociatedButton},
    {"sortFlow", &W::sortFlow},
    {"sortVertically", &W::sortVertically},
    {"sortHorizontally", &W::sortHorizontally},
    {"sortRiver", &W::sortRiver},
    {"getContentArea", &W::getContentArea},
    {"setPopupMenuTitleFont", &W::setPopupMenuTitleFont},
    {"setPopupMenuItemsFont", &W::setPopupMenuItemsFont},
    {"addMenuOption", &W::addMenuOption},
    {"setResizable", &W::setResizable},
    {"setLocked", &W::setLocked},
    {"setFadeable", &W::setFadeable},
    {"setLockable", &W::setLockable},
    {"setHideable", &W::setHideable},
    {"stopDragging", &W::stopDragging},
    {"setMenuVisible", &W::setMenuVisible},
    {"addTab", &W::addTab},
    {"getTabCount", &W::getTabCount},
    {"getTabCaption", &W::getTabCaption},
    {"setActiveTab", &W::setActiveTab},
    {"highlightTab", &W::highlightTab},
    {"getActiveTab", &W::getActiveTab},
    {"setHighlightColor", &W::setHighlightColor},
    {"setSelectable", &W::setSelectable},
    {"removeItem", &W::removeItem},
    {"setMax", &W::setMax},
    {"setPos", &W::setPos},
    {"getPos", &W::getPos},
    {"addRadioButton", &W::addRadioButton},
    {"setSelection", &W::setSelection},
    {"getSelection", &W::getSelection},
    {nullptr, nullptr},
};

namespace {
// Message handler of callback calls: the message as text (any error value gets one, a table or
// a nil too) with the script line that was running when the message names none (a stack
// overflow), read here while the failing call's stack still exists.
int placedMessageHandler(lua_State* L) {
    // A message handler's return value replaces the error object that lua_pcall leaves on the
    // stack, so the caller reads this text instead of the raw value.
    const std::string msg = withScriptPlace(L, errorValueText(L, 1));
    lua_pushlstring(L, msg.data(), msg.size());
    return 1;
}
} // namespace

// The ID is read once here. describeHandler uses it to name a component that has no name.
CGuiElementWrapper::CGuiElementWrapper(lua_State* L, CLuaGuiLibrary* library, gui::IGUIElement* element,
                                       std::string name)
    : Lunamatic<CGuiElementWrapper>(L), m_library(library), m_element(element), m_name(std::move(name)),
      m_id(element->getID()) {
    // The grab keeps the element alive for the wrapper's whole life. The destructor's drop
    // balances it.
    m_element->grab();
}

CGuiElementWrapper::~CGuiElementWrapper() { m_element->drop(); }

// Returns the element only when its getType() is in the list, otherwise null. For example, a
// static-text kind list returns null for any element of another type.
gui::IGUIElement* CGuiElementWrapper::ofKind(std::initializer_list<int32_t> kinds) const {
    const int32_t type = m_element->getType();
    return std::find(kinds.begin(), kinds.end(), type) != kinds.end() ? m_element : nullptr;
}

std::string CGuiElementWrapper::describeHandler(const char* callback) const {
    // Examples: with an empty name and ID 7 this gives "gui: onClick of component #7"; with the
    // name "ok" it gives "gui: onClick of component 'ok'".
    return "gui: " + std::string(callback) + " of component " +
           (m_name.empty() ? "#" + std::to_string(m_id) : "'" + m_name + "'");
}

void CGuiElementWrapper::callCallback(const char* callback, const int* extra, int extraCount) {
    lua_State* L = m_L; // the main thread, whatever thread made the component
    marrow::lua::CLuaManager* host = m_library->getHost();
    // Copying m_ref into a local means the lambda never reads through `this`. The call inside it
    // may destroy this wrapper.
    const int ref = m_ref;
    // All of it protected: looking the callback up, pushing its arguments and the call. A
    // finalizer that raises while the arguments are pushed is reported and the call is set up
    // once more, so the event still reaches the game.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The status, the lookup flag and the error text all start fresh on each attempt.
        int status = 0;
        bool lookingUp = false; // an error of the lookup is the game's (its __index): no repeat
        std::string error;
        auto run = [&](lua_State* S) {
            lua_pushcfunction(S, placedMessageHandler);
            // The handler sits below everything pushed afterwards, and its absolute index is
            // passed to lua_pcall.
            const int handler = lua_gettop(S);
            // Pushes the script object stored in the registry under this wrapper's reference.
            lua_rawgeti(S, LUA_REGISTRYINDEX, ref);
            lookingUp = true;
            lua_getfield(S, -1, callback); // an ordinary read: a metatable's __index is the game's
            lookingUp = false;
            // A missing callback, or one that is not a function, leaves status at 0. The caller
            // then treats the run as successful and returns quietly.
            if (!lua_isfunction(S, -1))
                return;
            // The function goes below the object, so the object becomes the first argument (self).
            lua_insert(S, -2); // function, object
            for (int i = 0; i < extraCount; ++i)
                lua_pushinteger(S, extra[i]);
            // From here on `this` may be destroyed by the script (gui.removeComponent(self)).
            status = lua_pcall(S, 1 + extraCount, 0, handler);
            if (status != 0)
                error = errorValueText(S, -1);
        };
        bool ok = false;
        // With a host, its lock is held for the whole lookup, argument setup and call.
        if (host) {
            core::CScopedLock lock(host->getLock());
            ok = protectedRun(L, run, &error);
        } else {
            ok = protectedRun(L, run, &error);
        }
        // Success needs both: protectedRun completed without an error and the callback itself
        // returned status 0.
        if (ok && status == 0)
            return;
        // Only the message goes to the game's print; the callback stays on (a GUI callback is
        // not a hook: the game keeps running and the player may try again).
        printToScript(L, withScriptPlace(L, error).c_str());
        // A retry happens only when protectedRun itself failed outside the lookup, for example a
        // finalizer raising while the integers were pushed, and the call-depth limit is not
        // reached. A failing callback (ok true) is reported once. The loop bounds the attempts to
        // two.
        if (ok || lookingUp || atCallDepthLimit())
            return;
    }
}

// ---- every kind ----

int W::remove(lua_State*) {
    // The element is not touched here; removal is handed to the library.
    m_library->requestRemoval(this);
    return 0;
}

int W::getRelativePosition(lua_State* L) { return pushRect(L, m_element->getRelativePosition()); }

int W::setRelativePosition(lua_State* L) {
    // When has(L, 4) is false, nothing changes and nothing is returned.
    if (!has(L, 4))
        return 0;
    const int32_t x = integer(L, 1), y = integer(L, 2);
    // The arguments are x, y, width, height. Example: (10, 20, 100, 30) gives a 100×30 rectangle
    // whose upper-left corner is at (10, 20).
    m_element->setRelativePosition(Rect2i(Pos2i(x, y), Size2i(integer(L, 3), integer(L, 4))));
    return 0;
}

int W::setWidth(lua_State* L) {
    if (!has(L, 1))
        return 0;
    const Rect2i& r = m_element->getRelativePosition();
    // The upper-left corner and height are kept; only the width is replaced. The new rectangle is
    // built before the setter runs, so r is read while it is still valid.
    m_element->setRelativePosition(Rect2i(r.upperLeft, Size2i(integer(L, 1), r.getHeight())));
    return 0;
}

int W::setHeight(lua_State* L) {
    if (!has(L, 1))
        return 0;
    const Rect2i& r = m_element->getRelativePosition();
    // The upper-left corner and width are kept; only the height is replaced.
    m_element->setRelativePosition(Rect2i(r.upperLeft, Size2i(r.getWidth(), integer(L, 1))));
    return 0;
}

int W::hasBeenResized(lua_State* L) { return returnBoolean(L, m_element->hasBeenResized()); }

int W::getAbsolutePosition(lua_State* L) { return pushRect(L, m_element->getAbsolutePosition()); }

int W::getAbsoluteClippingRect(lua_State* L) { return pushRect(L, m_element->getAbsoluteClippingRect()); }

int W::getParentAbsoluteClippingRect(lua_State* L) {
    gui::IGUIElement* parent = m_element->getParent();
    // The element's isFixed() flag is passed to the parent's child clipping query. An element
    // without a parent gets its own clipping rectangle instead.
    return pushRect(L, parent ? parent->getChildClippingRect(m_element->isFixed())
                              : m_element->getAbsoluteClippingRect());
}

int W::updateAbsolutePosition(lua_State*) {
    m_element->updateAbsolutePosition();
    return 0;
}

int W::move(lua_State* L) {
    if (has(L, 2))
        m_element->move(integer(L, 1), integer(L, 2));
    return 0;
}

int W::moveTo(lua_State* L) {
    if (has(L, 2))
        m_element->moveTo(integer(L, 1), integer(L, 2));
    return 0;
}

int W::centerOnParent(lua_State*) {
    m_element->centerOnParent();
    return 0;
}

int W::isVisible(lua_State* L) { return returnBoolean(L, m_element->isVisible()); }
int W::isEnabled(lua_State* L) { return returnBoolean(L, m_element->isEnabled()); }
int W::isFixed(lua_State* L) { return returnBoolean(L, m_element->isFixed()); }
int W::isNoClip(lua_State* L) { return returnBoolean(L, m_element->isNoClip()); }

int W::setVisible(lua_State* L) {
    if (has(L, 1))
        m_element->setVisible(boolean(L, 1));
    return 0;
}

int W::setEnabled(lua_State* L) {
    if (has(L, 1))
        m_element->setEnabled(boolean(L, 1));
    return 0;
}

int W::setFixed(lua_State* L) {
    if (has(L, 1))
        m_element->setFixed(boolean(L, 1));
    return 0;
}

int W::setNoClip(lua_State* L) {
    if (has(L, 1))
        m_element->setNoClip(boolean(L, 1));
    return 0;
}

int W::doesReportOnDraw(lua_State* L) {
    const int32_t mode = m_element->doesReportOnDraw();
    // Only the two EGDR modes read as true; any other value reads as false. setReportOnDraw, by
    // contrast, takes the raw integer mode.
    return returnBoolean(L, mode == gui::EGDR_BEFORE_CHILDREN || mode == gui::EGDR_AFTER_CHILDREN);
}

int W::setReportOnDraw(lua_State* L) {
    if (has(L, 1))
        m_element->setReportOnDraw(integer(L, 1));
    return 0;
}

int W::setText(lua_State* L) {
    if (!has(L, 1))
        return 0;
    m_element->setText(text(L, 1));
    // An optional second argument of true also packs static text to fit its new text. Both the
    // type check and the cast must succeed, and other kinds ignore the flag.
    if (optBoolean(L, 2, false) && m_element->getType() == gui::EGUIET_STATIC_TEXT)
        if (auto* t = dynamic_cast<gui::IGUIStaticText*>(m_element))
            t->packSize();
    return 0;
}

int W::getText(lua_State* L) {
    // Pushes the element's wide-character text as one Lua value.
    CLuaWChar::push(L, m_element->getText());
    return 1;
}

int W::setRiver(lua_State* L) {
    // luaL_checkstring raises a Lua error when argument 1 is neither a string nor a number.
    if (has(L, 1))
        m_element->setRiver(luaL_checkstring(L, 1));
    return 0;
}

int W::getRiver(lua_State* L) {
    const char* river = m_element->getRiver();
    // A null river becomes an empty string, so a script always receives a string.
    lua_pushstring(L, river ? river : "");
    return 1;
}

int W::getPreferredSize(lua_State* L) {
    const Size2i s = m_element->getPreferredSize();
    // Returns two values, width then height.
    lua_pushinteger(L, s.width);
    lua_pushinteger(L, s.height);
    return 2;
}

int W::bringToFront(lua_State*) {
    // An element without a parent is left as it is.
    if (gui::IGUIElement* parent = m_element->getParent())
        parent->bringToFront(m_element);
    return 0;
}

} // namespace kiln::lua
