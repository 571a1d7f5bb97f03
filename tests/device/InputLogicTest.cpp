// Pure input logic of the window device: click counting, key translation, the full-screen
// mode choice.
#include <gtest/gtest.h>

#include <SDL.h>

#include "device/CClickCounter.h"
#include "device/CVideoModeList.h"
#include "device/KeyTranslation.h"

using brindle::CClickCounter;

namespace {
// One step of a click scenario: which button, the window position, the millisecond timestamp, and
// the count that both press() and current() must report right after it.
struct Press {
    int button, x, y;
    uint32_t time;
    int expected;
};
} // namespace

// The cases pin down the counting rule. A press continues the series only if it uses the same
// button, comes at most 250 ms after the previous press, and lies within 10 px on each axis of the
// series' first press. Otherwise the count restarts at 1. For example, presses at 1000 and 1250 ms
// count 2, but 1000 and 1251 count 1. In the wrap case, 0x40 - 0xFFFFFFC0 modulo 2^32 is 0x80,
// which is 128 ms, so the second press still counts 2.
TEST(ClickCounter, CountsBySameButtonTimeAndDistance) {
    const struct {
        const char* name;
        std::vector<Press> presses;
    } cases[] = {
        {"250 ms apart is a double click", {{0, 100, 100, 1000, 1}, {0, 100, 100, 1250, 2}}},
        {"251 ms apart starts again", {{0, 100, 100, 1000, 1}, {0, 100, 100, 1251, 1}}},
        {"10 px in both axes still counts", {{0, 100, 100, 1000, 1}, {0, 110, 90, 1100, 2}}},
        {"11 px in one axis starts again", {{0, 100, 100, 1000, 1}, {0, 111, 100, 1100, 1}}},
        {"another button starts again", {{0, 100, 100, 1000, 1}, {1, 100, 100, 1100, 1}, {0, 100, 100, 1200, 1}}},
        // The reference stays at the first press: 10 px from it counts, though 19 from the second.
        {"third press measured from the first", {{0, 100, 100, 1000, 1}, {0, 91, 100, 1100, 2}, {0, 110, 100, 1200, 3}}},
        {"third press too far from the first", {{0, 100, 100, 1000, 1}, {0, 105, 100, 1100, 2}, {0, 111, 100, 1200, 1}}},
        {"each press restarts the time window", {{0, 0, 0, 1000, 1}, {0, 0, 0, 1200, 2}, {0, 0, 0, 1400, 3}, {0, 0, 0, 1600, 4}}},
        {"millisecond counter wrapping", {{0, 0, 0, 0xFFFFFFC0u, 1}, {0, 0, 0, 0x40u, 2}}},
    };
    for (const auto& c : cases) {
        // A fresh counter for each case, so no series carries over from the previous scenario.
        CClickCounter counter;
        for (size_t i = 0; i < c.presses.size(); ++i) {
            const Press& p = c.presses[i];
            // The printed press index shows which step of a multi-press case went wrong.
            EXPECT_EQ(counter.press(p.button, p.x, p.y, p.time), p.expected) << c.name << ", press " << i;
            EXPECT_EQ(counter.current(), p.expected) << c.name;
        }
    }
}

// The expected values show the mapping. Letters and digits give their uppercase ASCII codes (A=65,
// 0=48). F1 to F13 run from 112 to 124. The left and right versions of Shift, Ctrl and Alt share
// one code, and both Enter keys give 13. The last three rows show how the scancode is used. A
// keycode not in the table falls back to the key at that scancode ('2' gives 50). A letter keycode
// wins over its scancode. An unknown key gives 0.
TEST(KeyTranslation, MapsSdlKeysToWindowsVirtualKeys) {
    const struct {
        SDL_Keycode key;
        SDL_Scancode scan;
        int vk;
    } cases[] = {
        {SDLK_a, SDL_SCANCODE_A, 65},          {SDLK_r, SDL_SCANCODE_R, 82},
        {SDLK_v, SDL_SCANCODE_V, 86},          {SDLK_z, SDL_SCANCODE_Z, 90},
        {SDLK_0, SDL_SCANCODE_0, 48},          {SDLK_9, SDL_SCANCODE_9, 57},
        {SDLK_F1, SDL_SCANCODE_F1, 112},       {SDLK_F11, SDL_SCANCODE_F11, 122},
        {SDLK_F12, SDL_SCANCODE_F12, 123},     {SDLK_F13, SDL_SCANCODE_F13, 124},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 37},    {SDLK_UP, SDL_SCANCODE_UP, 38},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 39},  {SDLK_DOWN, SDL_SCANCODE_DOWN, 40},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, 13}, {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27}, {SDLK_SPACE, SDL_SCANCODE_SPACE, 32},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 8}, {SDLK_TAB, SDL_SCANCODE_TAB, 9},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 16}, {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 16},
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 17},  {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 17},
        {SDLK_LALT, SDL_SCANCODE_LALT, 18},    {SDLK_RALT, SDL_SCANCODE_RALT, 18},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, 46}, {SDLK_INSERT, SDL_SCANCODE_INSERT, 45},
        {SDLK_HOME, SDL_SCANCODE_HOME, 36},    {SDLK_END, SDL_SCANCODE_END, 35},
        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 33}, {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 34},
        {SDLK_KP_0, SDL_SCANCODE_KP_0, 96},    {SDLK_KP_5, SDL_SCANCODE_KP_5, 101},
        {SDLK_KP_9, SDL_SCANCODE_KP_9, 105},   {SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, 106},
        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 107}, {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 109},
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 110}, {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 111},
        {SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 20}, {SDLK_PAUSE, SDL_SCANCODE_PAUSE, 19},
        {SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, 44}, {SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, 144},
        {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 186}, {SDLK_EQUALS, SDL_SCANCODE_EQUALS, 187},
        {SDLK_COMMA, SDL_SCANCODE_COMMA, 188}, {SDLK_MINUS, SDL_SCANCODE_MINUS, 189},
        {SDLK_PERIOD, SDL_SCANCODE_PERIOD, 190}, {SDLK_SLASH, SDL_SCANCODE_SLASH, 191},
        {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 192}, {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 219},
        {SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, 220}, {SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, 221},
        {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 222}, {SDLK_LGUI, SDL_SCANCODE_LGUI, 91},
        // Layouts: a French keyboard's top row types 'é' on the '2' key, which is VK 50 there.
        {0xE9, SDL_SCANCODE_2, 50},
        // AZERTY 'a' sits where US has 'q': the letter decides, as on Windows.
        {SDLK_a, SDL_SCANCODE_Q, 65},
        // No virtual key: nothing.
        {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0},
    };
    // SDL_GetKeyName gives each failure a readable label next to the raw scancode.
    for (const auto& c : cases)
        EXPECT_EQ(brindle::translateKey(c.key, c.scan), c.vk) << SDL_GetKeyName(c.key) << " / scancode " << c.scan;
}

// findExactMode returns the index of a mode with exactly the requested size, or -1.
// chooseClosestMode first prefers modes with the target's aspect ratio, then the nearest width.
// For example, 704x528 is 4:3. The 4:3 candidates are 1024x768 (width off by 320) and 640x480 (off
// by 64), so index 2 wins. When several modes match equally, the earlier index is kept, so depth
// never breaks a tie. An empty list or a zero target height gives -1.
TEST(VideoModeChoice, ExactAndClosestModes) {
    using kiln::SVideoMode;
    const std::vector<SVideoMode> desktop = {
        {{640, 480}, 32}, {{800, 600}, 32}, {{1024, 768}, 32}, {{1280, 1024}, 32},
        {{1280, 800}, 32}, {{1680, 1050}, 32}, {{1920, 1080}, 32},
    };
    // 1024x768 is the third entry of desktop, hence index 2.
    EXPECT_EQ(kiln::findExactMode(desktop, {1024, 768}), 2);
    EXPECT_EQ(kiln::findExactMode(desktop, {1000, 700}), -1);

    const struct {
        const char* name;
        std::vector<SVideoMode> modes;
        kiln::Size2i target;
        int expected;
    } cases[] = {
        // 4:3 target, no exact mode: of the 4:3 modes the nearest width wins.
        {"aspect first, then width", desktop, {900, 675}, 1},
        {"nearest 4:3 below", {{{1920, 1080}, 32}, {{1024, 768}, 32}, {{640, 480}, 32}}, {704, 528}, 2},
        // 16:10 target: 1280x800 and 1680x1050 have the same aspect; 1280 is nearer 1440.
        {"16:10 tie broken by width", desktop, {1440, 900}, 4},
        {"no aspect match: least difference", {{{1280, 1024}, 32}, {{1920, 1080}, 32}}, {1600, 900}, 1},
        {"full tie keeps the earlier mode", {{{800, 600}, 16}, {{800, 600}, 32}}, {800, 600}, 0},
        {"no modes", {}, {800, 600}, -1},
        {"target without height", desktop, {800, 0}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kiln::chooseClosestMode(c.modes, c.target), c.expected) << c.name;
}

// A repeated resolution-and-depth pair is stored once, but the same resolution at another depth is
// a separate mode, which makes two. An index outside the list (5 or -1) answers with a zero size
// or depth 0.
TEST(VideoModeList, KeepsEachModeOnceAndAnswersOutOfRange) {
    kiln::CVideoModeList list;
    list.addMode({800, 600}, 32);
    list.addMode({800, 600}, 32); // a refresh-rate variant
    list.addMode({800, 600}, 16);
    EXPECT_EQ(list.getVideoModeCount(), 2);
    EXPECT_EQ(list.getVideoModeDepth(1), 16);
    EXPECT_EQ(list.getVideoModeResolution(5), kiln::Size2i(0, 0));
    EXPECT_EQ(list.getVideoModeDepth(-1), 0);
}
