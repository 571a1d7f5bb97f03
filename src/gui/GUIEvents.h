/*
 * Defines the GUI event kinds carried in SEvent's gui record, a helper that builds such events,
 * and the element type codes returned by getType. Every value is given explicitly, and the element
 * codes leave gaps, so a code's meaning never depends on its position in the list.
 */
#pragma once
#include <cstdint>

#include "core/SEvent.h"

namespace kiln::gui {

class IGUIElement;

// Kinds of the GUI event record (SEvent::GUI::kind).
enum EGUIEventKind : int32_t {
    EGET_FOCUS_LOST = 0,
    EGET_HOVERED = 1,
    EGET_LEFT = 2,
    EGET_CLICKED = 3,
    EGET_RIGHT_CLICKED = 4,
    EGET_BUTTON_HOVERED = 5,
    EGET_BUTTON_LEFT = 6,
    EGET_SCROLL_CHANGED = 7,
    EGET_CHECKBOX_CHANGED = 8,
    EGET_RADIO_CHANGED = 9,
    EGET_LISTBOX_CHANGED = 10,
    EGET_COMBO_CHANGED = 11,
    EGET_REPEAT = 12,
    EGET_FILE_SELECTED = 13,
    EGET_FILE_CANCELLED = 14,
    EGET_MESSAGEBOX_OK = 15,
    EGET_MESSAGEBOX_NO = 16,
    EGET_MESSAGEBOX_YES = 17,
    EGET_MESSAGEBOX_CANCEL = 18,
    EGET_APPLY = 19,
    EGET_EDITBOX_CHANGED = 20,
    EGET_TAB_CHANGED = 21,
    EGET_TAB_CLOSED = 22,
    EGET_SPINBOX_CHANGED = 23,
    EGET_HIDDEN = 24,
    EGET_RESIZED = 25,
    EGET_DRAW = 26,
    EGET_POPUP_CLOSED = 27,
    EGET_POPUP_ITEM_CLICKED = 28,
    EGET_REMOVE_REQUEST = 29,
    EGET_MODAL_INPUT = 30,
    EGET_AREA_LEFT_RELEASED = 31,
    EGET_AREA_LEFT_PRESSED = 32,
    EGET_AREA_MIDDLE_RELEASED = 33,
    EGET_AREA_MIDDLE_PRESSED = 34,
    EGET_AREA_RIGHT_RELEASED = 35,
    EGET_AREA_RIGHT_PRESSED = 36,
};

// Returns an EET_GUI event naming its caller. extra stays 0 unless the kind carries a value.
inline event::SEvent makeGUIEvent(IGUIElement* caller, int32_t kind, int32_t extra = 0) {
    event::SEvent e(event::EET_GUI);
    e.gui.caller = caller;
    e.gui.kind = kind;
    e.gui.extra = extra;
    return e;
}

// Element kind codes of IGUIElement::getType.
enum EGUIElementType : int32_t {
    // The codes skip numbers, and a getType value outside this list matches no named kind here.
    EGUIET_ELEMENT = 0,
    EGUIET_SCROLL_BAR = 3,
    EGUIET_CHECK_BOX = 6,
    EGUIET_RADIO_LIST = 7,
    EGUIET_LIST_BOX = 8,
    EGUIET_STATIC_TEXT = 11,
    EGUIET_EDIT_BOX = 12,
    EGUIET_COMBO_BOX = 16,
    EGUIET_BUTTON = 18,
    EGUIET_LAYOUT = 19,
    EGUIET_WINDOW = 20,
    EGUIET_DETACHABLE_FRAME = 21,
    EGUIET_TEXT_BUTTON = 22,
    EGUIET_TAB_BUTTON_ROW = 23,
    EGUIET_CLICK_AREA = 24,
};

} // namespace kiln::gui
