#pragma once
#include <cstdint>
#include <cstring>

namespace kiln::event {

enum EEventType : int32_t {
    EET_GUI = 0,
    EET_MOUSE = 1,
    EET_KEY = 2,
    EET_JOYSTICK = 3,
    EET_RESERVED = 4, // no producer emits it
    EET_NETWORK = 5,
    EET_WINDOW = 6,
    EET_APPLICATION = 7,
};

enum EMouseKind : int32_t {
    EMK_LEFT_PRESSED = 0,
    EMK_RIGHT_PRESSED = 1,
    EMK_MIDDLE_PRESSED = 2,
    EMK_LEFT_RELEASED = 3,
    EMK_RIGHT_RELEASED = 4,
    EMK_MIDDLE_RELEASED = 5,
    EMK_MOVED = 6,
    EMK_WHEEL = 7,
};

enum EKeyKind : int32_t {
    EKK_PRESSED = 0,
    EKK_RELEASED = 1,
    EKK_CHARACTER = 2,
    EKK_PASTE = 3,
    EKK_FULLSCREEN_TOGGLE = 4,
};

enum EJoystickKind : int32_t { EJK_BUTTON_PRESSED = 0, EJK_BUTTON_RELEASED = 1 };
enum EWindowKind : int32_t { EWK_RESIZED = 3 };
enum EApplicationCode : int32_t { EAC_QUIT = 1, EAC_RESTART = 2 };

// One fixed-size event record: a tagged union with named fields rather than a block of raw
// 32-bit words, because on a 64-bit build the pointer-carrying types (GUI caller, network
// data) need fields wider than a word. Unused fields are zero: construct with SEvent{} or make().
struct SEvent {
    struct GUI {
        void* caller;  // the GUI element that raised it
        int32_t kind;  // GUI event kind
        int32_t extra; // meaning depends on kind
    };
    struct Mouse {
        int32_t x, y;
        int32_t clicks; // click count for button events, 1 for the wheel
        float wheel;    // notches
        float wheel2;
        int32_t kind; // EMouseKind
    };
    struct Key {
        uint16_t character; // one UTF-16 unit
        int32_t keyCode;    // Windows virtual-key number
        int32_t kind;       // EKeyKind
        uint8_t shift;
        uint8_t control;
    };
    struct Joystick {
        int32_t kind; // EJoystickKind
        int32_t number;
        int32_t button;
    };
    struct Network {
        int32_t kind;  // network event kind
        int32_t id;    // connection or client id
        int32_t value; // length or id
        const void* data;
        int32_t reason; // why a client left (client-disconnected events)
    };
    struct Window {
        int32_t kind; // EWindowKind
        int32_t width, height;
    };
    struct Application {
        int32_t code; // EApplicationCode
    };

    int32_t type = EET_RESERVED;
    union {
        GUI gui;
        Mouse mouse;
        Key key;
        Joystick joystick;
        Network network;
        Window window;
        Application application;
    };

    SEvent() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); type = EET_RESERVED; }
    explicit SEvent(int32_t t) : SEvent() { type = t; }
};

} // namespace kiln::event
