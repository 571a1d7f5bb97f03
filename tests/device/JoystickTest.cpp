// The SDL joystick driver against SDL's virtual controllers (real SDL joystick code, no
// hardware).
#include <gtest/gtest.h>

#include <SDL.h>

#include "DeviceFixture.h"
#include "device/CSDLJoystickDriver.h"

using namespace kiln::event;
using namespace testing_device;

namespace {

// Both SDL subsystems are started before the device is created and stopped only after it is
// dropped. The virtual pads are detached between those two steps. attached holds the SDL device
// indices that TearDown must detach.
struct VirtualControllers : ::testing::Test {
    brindle::CDeviceSDL* device = nullptr;
    EventLog log;
    std::vector<int> attached;
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK), 0);
        device = new brindle::CDeviceSDL("0.7");
        device->setEventReceiver(&log);
    }
    void TearDown() override {
        device->drop();
        for (int index : attached)
            SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
    }
    // Returns the SDL device index of the new virtual joystick, or a negative value on failure.
    // Only successful indices are recorded for detaching.
    int attach(SDL_JoystickType type, int axes, int buttons) {
        const int index = SDL_JoystickAttachVirtual(type, axes, buttons, 0);
        if (index >= 0)
            attached.push_back(index);
        return index;
    }
    // SDL_JoystickFromInstanceID finds only joysticks that are already open, so a non-null result
    // means the driver has opened that device.
    SDL_Joystick* openedAt(int index) { return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index)); }
};

} // namespace

// A device SDL recognises as a game controller is reported as joystick 16, with buttons numbered
// by the controller's button table. A plain stick keeps number 0 and its raw button numbers. Axis
// extremes map to -1.0 (-32768) and 1.0 (32767).
TEST_F(VirtualControllers, PadIsJoystick16WithThePadButtonTable) {
    const int plain = attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 4);
    const int pad = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX);
    ASSERT_GE(plain, 0) << SDL_GetError();
    ASSERT_GE(pad, 0) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(pad));

    auto* driver = device->getJoystickDriver();
    ASSERT_NE(driver, nullptr);
    // Only the flight stick counts, even though two virtual devices are attached.
    EXPECT_EQ(driver->getJoystickCount(), 1); // the pad is not counted as a plain joystick

    SDL_Joystick* padJoystick = openedAt(pad);
    ASSERT_NE(padJoystick, nullptr);
    SDL_JoystickSetVirtualButton(padJoystick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(padJoystick, SDL_CONTROLLER_AXIS_LEFTY, -32768); // stick fully up
    // Each run() polls once and reports the differences from the previous poll as events.
    device->run();
    EXPECT_TRUE(driver->isButtonPressed(16, 0));
    EXPECT_FLOAT_EQ(driver->getAxes(16).y, -1.f);
    SDL_JoystickSetVirtualButton(padJoystick, SDL_CONTROLLER_BUTTON_A, 0);
    SDL_JoystickSetVirtualButton(padJoystick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
    device->run();

    // Three events across the two polls: A pressed in the first, then A released and D-pad right
    // pressed in the second.
    auto j = log.ofType(EET_JOYSTICK);
    ASSERT_EQ(j.size(), 3u);
    EXPECT_EQ(j[0].joystick.kind, EJK_BUTTON_PRESSED);
    EXPECT_EQ(j[0].joystick.number, 16);
    EXPECT_EQ(j[0].joystick.button, 0);
    // Buttons in ascending order within one poll: A (0) released, then pad right (11).
    EXPECT_EQ(j[1].joystick.kind, EJK_BUTTON_RELEASED);
    EXPECT_EQ(j[1].joystick.button, 0);
    EXPECT_EQ(j[2].joystick.button, 11);

    // The plain stick is joystick 0 with its own button numbers.
    SDL_Joystick* stick = openedAt(plain);
    ASSERT_NE(stick, nullptr);
    SDL_JoystickSetVirtualButton(stick, 3, 1);
    SDL_JoystickSetVirtualAxis(stick, 0, 32767);
    device->run();
    EXPECT_TRUE(driver->isButtonPressed(0, 3));
    EXPECT_FLOAT_EQ(driver->getAxes(0).x, 1.f);
    j = log.ofType(EET_JOYSTICK);
    ASSERT_EQ(j.size(), 4u);
    EXPECT_EQ(j[3].joystick.number, 0);
    EXPECT_EQ(j[3].joystick.button, 3);
}

// Events come from comparing states between two run() calls. A button pressed and released before
// the next poll therefore leaves no trace. Joystick numbers or button indices that don't exist
// read as not pressed and as zero axes.
TEST_F(VirtualControllers, ChangeAndChangeBackBetweenPollsIsSilentAndUnknownNumbersAreEmpty) {
    const int pad = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX);
    ASSERT_GE(pad, 0);
    auto* driver = device->getJoystickDriver();
    // This first poll records the idle state, so the later poll has something to compare against.
    device->run();
    SDL_Joystick* j = openedAt(pad);
    ASSERT_NE(j, nullptr);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_B, 1);
    // SDL itself sees the press here, but the device only sees the state at its own poll, which is
    // released again.
    SDL_JoystickUpdate();
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_B, 0);
    device->run();
    EXPECT_TRUE(log.ofType(EET_JOYSTICK).empty());

    EXPECT_FALSE(driver->isButtonPressed(5, 0));
    EXPECT_FALSE(driver->isButtonPressed(16, 200));
    const auto axes = driver->getAxes(20);
    EXPECT_EQ(axes.x, 0.f);
    EXPECT_EQ(axes.y, 0.f);
    EXPECT_EQ(axes.z, 0.f);
    // Vibration calls to number 16 and to unknown number 3 must both return without error.
    driver->setVibration(16, 65535, 0); // accepted by the pad (virtual pads ignore rumble)
    driver->setVibration(3, 100, 100);  // not a pad: ignored
}
