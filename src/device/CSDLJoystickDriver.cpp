/*
 * Reads joysticks and game controllers through SDL into the records the null driver answers from,
 * and posts a press or release event for every button change. initialize must run first: it opens
 * the plain joysticks present at that moment, numbered from 0 upward, and poll does nothing until
 * it has succeeded. Each poll refreshes SDL, updates the joysticks, opens newly seen controllers
 * into the four pad slots (numbers 16 to 19), updates those slots and renews any rumble set with
 * setVibration. The destructor closes every open handle.
 */
#include "device/CSDLJoystickDriver.h"

#include <SDL.h>

#include <algorithm>

#include "core/ILogger.h"
#include "device/IBrindleDevice.h"

namespace brindle::input {

using kiln::event::SEvent;

// Maps a record's button index to an SDL controller button: index 0 is A, 4 the left shoulder, 8
// d-pad up and 13 the right stick. Pad events carry these indexes, not SDL's values.
const std::array<int, 14> CSDLJoystickDriver::kPadButtons = {
    SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,          SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_DPAD_UP,    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,  SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,  SDL_CONTROLLER_BUTTON_RIGHTSTICK,
};

namespace {

// SDL axes run from -32768 to 32767; scripts get -1..1.
float axisValue(int16_t raw) { return std::clamp(static_cast<float>(raw) / 32767.f, -1.f, 1.f); }

// Each event carries the joystick number the queries use (0 upward, or 16 to 19) and the record's
// button index.
void deliverButton(kiln::IBrindleDevice& device, int joystick, int button, bool down) {
    SEvent e(kiln::event::EET_JOYSTICK);
    e.joystick.kind = down ? kiln::event::EJK_BUTTON_PRESSED : kiln::event::EJK_BUTTON_RELEASED;
    e.joystick.number = joystick;
    e.joystick.button = button;
    device.postEventFromUser(e);
}

// Rumble is sent with SDL's longest duration and renewed before it runs out, so a set vibration
// lasts until it is changed, as game pads expect.
constexpr uint32_t kRumbleDurationMs = 0xFFFF;
// 0xFFFF ms is about 65.5 seconds, so renewing every 30 seconds resends well before SDL would stop
// the motors.
constexpr uint32_t kRumbleRenewMs = 30000;

} // namespace

CSDLJoystickDriver::CSDLJoystickDriver() = default;

CSDLJoystickDriver::~CSDLJoystickDriver() {
    for (SDL_GameController* pad : m_sdlPads)
        if (pad)
            SDL_GameControllerClose(pad);
    for (SDL_Joystick* j : m_sdlJoysticks)
        if (j)
            SDL_JoystickClose(j);
    // The subsystems are released only if initialize succeeded, which balances its
    // SDL_InitSubSystem call.
    if (m_initialized)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
}

bool CSDLJoystickDriver::initialize() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) != 0) {
        kiln::logFormat(kiln::ELL_WARNING, "Joysticks are not available: %s", SDL_GetError());
        return false;
    }
    m_initialized = true;
    // Ordinary joysticks are numbered once, in the order found now; pads are found at any time.
    const int count = SDL_NumJoysticks();
    // Controllers are skipped here and left to openNewPads; a plain joystick connected later is
    // never added.
    for (int i = 0; i < count; ++i) {
        if (SDL_IsGameController(i))
            continue;
        SDL_Joystick* j = SDL_JoystickOpen(i);
        if (!j)
            continue;
        SJoystickRecord rec;
        rec.connected = true;
        m_joysticks.push_back(rec);
        m_sdlJoysticks.push_back(j);
    }
    openNewPads();
    return true;
}

// Rescans only when SDL's device count has changed since the last scan, or after pollPad has reset
// the count to -1. Controllers already open are matched by instance id and left alone.
void CSDLJoystickDriver::openNewPads() {
    const int count = SDL_NumJoysticks();
    if (count == m_knownDeviceCount)
        return;
    m_knownDeviceCount = count;
    for (int i = 0; i < count; ++i) {
        if (!SDL_IsGameController(i))
            continue;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        bool open = false;
        for (SDL_GameController* pad : m_sdlPads)
            if (pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id)
                open = true;
        if (open)
            continue;
        // The pad's player index picks its number when that slot is free; otherwise the first
        // free slot. A fifth pad is not used.
        int slot = SDL_JoystickGetDevicePlayerIndex(i);
        // Example: a controller reporting player index 1 while slot 1 is free becomes number 17.
        // If slot 1 is taken or the index is -1, the lowest free slot is used instead.
        if (slot < 0 || slot >= kPadCount || m_sdlPads[static_cast<size_t>(slot)]) {
            slot = -1;
            for (int s = 0; s < kPadCount; ++s)
                if (!m_sdlPads[static_cast<size_t>(s)]) {
                    slot = s;
                    break;
                }
        }
        if (slot < 0)
            continue;
        // A failed open leaves the slot free for a later rescan.
        if (SDL_GameController* pad = SDL_GameControllerOpen(i))
            m_sdlPads[static_cast<size_t>(slot)] = pad;
    }
}

void CSDLJoystickDriver::poll(kiln::IBrindleDevice& device) {
    if (!m_initialized)
        return;
    // SDL_JoystickUpdate refreshes the state that the get calls read. Pads are opened after the
    // plain joysticks are read and before the slots are read, so a new controller reports in the
    // same poll.
    SDL_JoystickUpdate();
    for (size_t i = 0; i < m_joysticks.size(); ++i)
        pollJoystick(device, i);
    openNewPads();
    for (size_t s = 0; s < m_pads.size(); ++s)
        pollPad(device, s);
}

void CSDLJoystickDriver::pollJoystick(kiln::IBrindleDevice& device, size_t index) {
    SDL_Joystick* j = m_sdlJoysticks[index];
    if (!j || !SDL_JoystickGetAttached(j))
        return; // a joystick that went away keeps its number and its last state
    SJoystickRecord& rec = m_joysticks[index];
    // Only the first 128 buttons are read, which is the size of the record.
    const int buttons = std::min(SDL_JoystickNumButtons(j), static_cast<int>(rec.buttons.size()));
    for (int b = 0; b < buttons; ++b) {
        const uint8_t down = SDL_JoystickGetButton(j, b) ? 1 : 0;
        if (down != rec.buttons[static_cast<size_t>(b)]) {
            rec.buttons[static_cast<size_t>(b)] = down;
            deliverButton(device, static_cast<int>(index), b, down);
        }
    }
    const int axes = SDL_JoystickNumAxes(j);
    // Only axes 0 and 1 are read; a missing axis reads as 0, and z keeps its value.
    rec.x = axes > 0 ? axisValue(SDL_JoystickGetAxis(j, 0)) : 0.f;
    rec.y = axes > 1 ? axisValue(SDL_JoystickGetAxis(j, 1)) : 0.f;
}

void CSDLJoystickDriver::pollPad(kiln::IBrindleDevice& device, size_t slot) {
    SDL_GameController*& pad = m_sdlPads[slot];
    SJoystickRecord& rec = m_pads[slot];
    // A detached controller is closed and its slot freed, so the next controller scanned can take
    // it.
    if (pad && !SDL_GameControllerGetAttached(pad)) {
        SDL_GameControllerClose(pad);
        pad = nullptr;
        m_knownDeviceCount = -1; // look again next poll, so a reattached pad comes back
    }
    if (!pad) {
        rec.connected = false; // buttons and axes keep their last values
        return;
    }
    rec.connected = true;
    const int number = kFirstPad + static_cast<int>(slot);
    for (size_t b = 0; b < kPadButtons.size(); ++b) {
        const uint8_t down =
            SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(kPadButtons[b])) ? 1 : 0;
        if (down != rec.buttons[b]) {
            rec.buttons[b] = down;
            deliverButton(device, number, static_cast<int>(b), down);
        }
    }
    // SDL's Y axis already points down, so pushing the stick up gives -1.
    rec.x = axisValue(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX));
    rec.y = axisValue(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
    rec.z = 0.f;

    // Rumble is resent only while a motor is on and at least 30 seconds have passed since the last
    // send.
    auto [low, high] = m_rumble[slot];
    if ((low || high) && SDL_GetTicks() - m_rumbleSentAt[slot] >= kRumbleRenewMs) {
        SDL_GameControllerRumble(pad, low, high, kRumbleDurationMs);
        m_rumbleSentAt[slot] = SDL_GetTicks();
    }
}

void CSDLJoystickDriver::setVibration(int joystick, int leftMotor, int rightMotor) {
    // Only pad numbers 16 to 19 can vibrate, and other numbers are ignored. Strengths are clamped
    // to 0..65535, so -5 gives 0 and 70000 gives 65535.
    if (joystick < kFirstPad || joystick >= kFirstPad + kPadCount)
        return;
    const size_t slot = static_cast<size_t>(joystick - kFirstPad);
    const auto low = static_cast<uint16_t>(std::clamp(leftMotor, 0, 65535));
    const auto high = static_cast<uint16_t>(std::clamp(rightMotor, 0, 65535));
    // The strengths are kept even when no controller fills the slot, for pollPad's renewal.
    // Setting both to zero sends a duration of 0.
    m_rumble[slot] = {low, high};
    if (SDL_GameController* pad = m_sdlPads[slot]) {
        SDL_GameControllerRumble(pad, low, high, (low || high) ? kRumbleDurationMs : 0);
        m_rumbleSentAt[slot] = SDL_GetTicks();
    }
}

} // namespace brindle::input
