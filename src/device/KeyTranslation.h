#pragma once
#include <cstdint>

namespace brindle {

// Windows virtual-key numbers, which scripts compare key codes against.
enum EVirtualKey : int {
    VK_BACK = 8, VK_TAB = 9, VK_CLEAR = 12, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17,
    VK_MENU = 18, VK_PAUSE = 19, VK_CAPITAL = 20, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33,
    VK_NEXT = 34, VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40,
    VK_SELECT = 41, VK_EXECUTE = 43, VK_SNAPSHOT = 44, VK_INSERT = 45, VK_DELETE = 46, VK_HELP = 47,
    VK_0 = 48, VK_9 = 57, VK_A = 65, VK_R = 82, VK_V = 86, VK_Z = 90,
    VK_LWIN = 91, VK_RWIN = 92, VK_APPS = 93, VK_SLEEP = 95,
    VK_NUMPAD0 = 96, VK_NUMPAD9 = 105, VK_MULTIPLY = 106, VK_ADD = 107, VK_SEPARATOR = 108,
    VK_SUBTRACT = 109, VK_DECIMAL = 110, VK_DIVIDE = 111, VK_F1 = 112, VK_F10 = 121, VK_F11 = 122,
    VK_F12 = 123, VK_F24 = 135, VK_NUMLOCK = 144, VK_SCROLL = 145,
    VK_VOLUME_MUTE = 173, VK_VOLUME_DOWN = 174, VK_VOLUME_UP = 175,
    VK_MEDIA_NEXT_TRACK = 176, VK_MEDIA_PREV_TRACK = 177, VK_MEDIA_STOP = 178, VK_MEDIA_PLAY_PAUSE = 179,
    VK_OEM_1 = 186, VK_OEM_PLUS = 187, VK_OEM_COMMA = 188, VK_OEM_MINUS = 189, VK_OEM_PERIOD = 190,
    VK_OEM_2 = 191, VK_OEM_3 = 192, VK_OEM_4 = 219, VK_OEM_5 = 220, VK_OEM_6 = 221, VK_OEM_7 = 222,
    VK_OEM_102 = 226,
};

// Translates an SDL key (keycode and scancode) to a Windows virtual-key number; 0 when the key
// has none. Letters, digits and punctuation follow the keyboard layout (the keycode) like
// Windows does; keys whose keycode is a character the table does not know (e.g. 'é' on a
// French layout) fall back to the key's position (the scancode) on a US keyboard.
int translateKey(int32_t sdlKeycode, int32_t sdlScancode);

} // namespace brindle
