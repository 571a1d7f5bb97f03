#pragma once
// The script object of one GUI element made by `gui.createComponent`: a table with the element
// behind index 0 and one closure per method below. Methods that only make sense for some
// element kinds do nothing (and return nothing) on the others. Callbacks ("onClick", ...) are
// plain fields of the table that CLuaGuiLibrary calls when the element raises GUI events.
#include <string>

#include "gui/IGUIElement.h"
#include "script/LuaBinding.h"

namespace kiln::lua {

class CLuaGuiLibrary;

class CGuiElementWrapper : public Lunamatic<CGuiElementWrapper> {
public:
    static const Lunamatic<CGuiElementWrapper>::RegType methods[];

    // Holds one reference of the element while the wrapper lives, so a script object never
    // reaches freed memory, whatever else happens to the tree. Leaves the table on the stack.
    CGuiElementWrapper(lua_State* L, CLuaGuiLibrary* library, gui::IGUIElement* element, std::string name);
    ~CGuiElementWrapper() override;
    CGuiElementWrapper(const CGuiElementWrapper&) = delete;
    CGuiElementWrapper& operator=(const CGuiElementWrapper&) = delete;

    gui::IGUIElement* getElement() const { return m_element; }
    const std::string& getName() const { return m_name; }
    int32_t getID() const { return m_id; }

    // Calls the table's field `callback` (an ordinary read) with the object and the extra integers,
    // protected; an error message goes to the script's print. Nothing when the field
    // is not a function. The wrapper may be gone when this returns.
    void callCallback(const char* callback, const int* extra, int extraCount);
    // "gui: onClick of component 'name'" (or "#id" for a component without a name).
    std::string describeHandler(const char* callback) const override;

    // ---- every kind ----
    int remove(lua_State* L);
    int getRelativePosition(lua_State* L);
    int setRelativePosition(lua_State* L);
    int setWidth(lua_State* L);
    int setHeight(lua_State* L);
    int hasBeenResized(lua_State* L);
    int getAbsolutePosition(lua_State* L);
    int getAbsoluteClippingRect(lua_State* L);
    int getParentAbsoluteClippingRect(lua_State* L);
    int updateAbsolutePosition(lua_State* L);
    int move(lua_State* L);
    int moveTo(lua_State* L);
    int centerOnParent(lua_State* L);
    int isVisible(lua_State* L);
    int isEnabled(lua_State* L);
    int isFixed(lua_State* L);
    int isNoClip(lua_State* L);
    int setVisible(lua_State* L);
    int setEnabled(lua_State* L);
    int setFixed(lua_State* L);
    int setNoClip(lua_State* L);
    int doesReportOnDraw(lua_State* L);
    int setReportOnDraw(lua_State* L);
    int setText(lua_State* L);
    int getText(lua_State* L);
    int setRiver(lua_State* L);
    int getRiver(lua_State* L);
    int getPreferredSize(lua_State* L);
    int bringToFront(lua_State* L);

    // ---- text, colour and looks of several kinds ----
    int setFont(lua_State* L);
    int setTextColor(lua_State* L);
    int getOverrideColor(lua_State* L);
    int enableOverrideColor(lua_State* L);
    int setAnimations(lua_State* L);

    // ---- static text ----
    int setWordWrap(lua_State* L);
    int getTextHeight(lua_State* L);
    int setTextAlignment(lua_State* L);
    int setParagraphIcon(lua_State* L);
    int activateProgressiveReveal(lua_State* L);
    int getTotalProgressiveTime(lua_State* L);
    int packSize(lua_State* L);
    int activateOffsetScrollingToEnsureVisibleText(lua_State* L);

    // ---- button, check box ----
    int setIsPushButton(lua_State* L);
    int setPressed(lua_State* L);
    int isPressed(lua_State* L);
    int fakeButtonClick(lua_State* L);
    int setChecked(lua_State* L);
    int isChecked(lua_State* L);

    // ---- lists: combo box, list box, radio list ----
    int getItemCount(lua_State* L);
    int getTextItem(lua_State* L);
    int addTextItem(lua_State* L);
    int clear(lua_State* L);
    int getSelected(lua_State* L);
    int setSelected(lua_State* L);
    int setSelectable(lua_State* L);
    int removeItem(lua_State* L);
    int addRadioButton(lua_State* L);
    int setSelection(lua_State* L);
    int getSelection(lua_State* L);

    // ---- edit box ----
    int setMaxLength(lua_State* L);
    int getMaxLength(lua_State* L);
    int setPassword(lua_State* L);
    int setFocus(lua_State* L);
    int setAssociatedButton(lua_State* L);

    // ---- layouts ----
    int sortFlow(lua_State* L);
    int sortVertically(lua_State* L);
    int sortHorizontally(lua_State* L);
    int sortRiver(lua_State* L);
    int getContentArea(lua_State* L);

    // ---- detachable frame ----
    int setPopupMenuTitleFont(lua_State* L);
    int setPopupMenuItemsFont(lua_State* L);
    int addMenuOption(lua_State* L);
    int setResizable(lua_State* L);
    int setLocked(lua_State* L);
    int setFadeable(lua_State* L);
    int setLockable(lua_State* L);
    int setHideable(lua_State* L);
    int stopDragging(lua_State* L);
    int setMenuVisible(lua_State* L);

    // ---- tab button row ----
    int addTab(lua_State* L);
    int getTabCount(lua_State* L);
    int getTabCaption(lua_State* L);
    int setActiveTab(lua_State* L);
    int highlightTab(lua_State* L);
    int getActiveTab(lua_State* L);
    int setHighlightColor(lua_State* L);

    // ---- scroll bar ----
    int setMax(lua_State* L);
    int setPos(lua_State* L);
    int getPos(lua_State* L);

private:
    // The element when its kind code is one of kinds, else null.
    gui::IGUIElement* ofKind(std::initializer_list<int32_t> kinds) const;

    CLuaGuiLibrary* m_library;
    gui::IGUIElement* m_element;
    std::string m_name;
    int32_t m_id;
};

} // namespace kiln::lua
