// The SDL back end of the gamepads over SDL's virtual joysticks: product
// GUIDs in the database's form, raw layouts and scales, and Xbox-class
// controllers read as XInput slots.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "Linux/Gamepad/GamepadDevices.h"

namespace {

// Plugs virtual joysticks into SDL and checks what the gamepad back end reports for them. Attach
// makes a pad with chosen ids and layout, the tests set its inputs through SDL's own handle, and
// the back end is then polled for the converted values. SDL's controller subsystem has to be up
// before a pad is attached. Hex writes GUID bytes in memory order, high digit first, so they
// compare as text.
std::string Hex(const uint8_t guid[16]) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 16; i++) s += kHex[guid[i] >> 4], s += kHex[guid[i] & 15];
  return s;
}

class SdlGamepadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError(); }
  void TearDown() override {
    // Counts down because detaching a pad shifts the indices above it.
    for (int i = SDL_NumJoysticks() - 1; i >= 0; i--)
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    // Shut down while SDL is still running, so that the back end can let go of its joysticks.
    Gamepad_Backend()->Shutdown();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  // Returns SDL's device index, negative on failure; this is not the instance id that the back end
  // uses.
  static int Attach(SDL_JoystickType type, uint16_t vendor, uint16_t product, int axes, int buttons, int hats) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = uint16_t(type);
    desc.naxes = uint16_t(axes);
    desc.nbuttons = uint16_t(buttons);
    desc.nhats = uint16_t(hats);
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.name = "Virtual Pad";
    return SDL_JoystickAttachVirtualEx(&desc);
  }
};

TEST_F(SdlGamepadTest, RawDevicesCarryTheirProductGuidAndDeviceScales) {
  const int index = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x0e8f, 0x0012, 2, 12, 1);
  ASSERT_GE(index, 0) << SDL_GetError();
  GamepadBackend* b = Gamepad_Backend();
  ASSERT_TRUE(b->RawAvailable());
  PadRawInfo list[8];
  const int n = b->RawList(list, 8);
  ASSERT_EQ(n, 1);
  // Vendor 0x0e8f and product 0x0012 come first, low byte first, as 8f0e and 1200; the last six
  // bytes are ASCII "PIDVID".
  EXPECT_EQ(Hex(list[0].productGuid), "8f0e1200000000000000504944564944");
  EXPECT_FALSE(list[0].xinputInterface);
  EXPECT_EQ(list[0].axes, 2);
  EXPECT_EQ(list[0].buttons, 12);
  EXPECT_EQ(list[0].hats, 1);
  // SDL finds only opened joysticks this way, so listing must have opened the pad.
  SDL_Joystick* j = SDL_JoystickFromInstanceID(list[0].instanceId);
  ASSERT_NE(j, nullptr);
  SDL_JoystickSetVirtualAxis(j, 0, 32767);
  SDL_JoystickSetVirtualAxis(j, 1, -32768);
  SDL_JoystickSetVirtualButton(j, 3, 1);
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_RIGHTUP);
  PadRawState s;
  // SDL applies virtual inputs at its next joystick update, so the poll has to bring one about.
  ASSERT_TRUE(b->RawPoll(list[0].instanceId, &s));
  // Both ends of SDL's uneven range, 32767 and -32768, land on an even 1000 and -1000.
  EXPECT_EQ(s.axes[0], 1000);
  EXPECT_EQ(s.axes[1], -1000);
  EXPECT_EQ(s.buttons[3], 0x80);
  EXPECT_EQ(s.buttons[2], 0);
  // Hundredths of a degree clockwise from up: up-right is 45 degrees.
  EXPECT_EQ(s.pov[0], 4500u);
  // Unplugged, the device can no longer be read and leaves the list.
  SDL_JoystickDetachVirtual(SDL_NumJoysticks() - 1);
  EXPECT_FALSE(b->RawPoll(list[0].instanceId, &s));
  EXPECT_EQ(b->RawList(list, 8), 0);
}

TEST_F(SdlGamepadTest, XboxClassControllersAreReadAsXInputSlots) {
  // With SDL's full axis and button counts, its controller enumerators serve as the virtual pad's
  // indices.
  const int index = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x045e, 0x028e, SDL_CONTROLLER_AXIS_MAX,
                           SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  if (SDL_GameControllerTypeForIndex(index) != SDL_CONTROLLER_TYPE_XBOX360)
    GTEST_SKIP() << "this SDL does not type virtual pads by their ids";
  GamepadBackend* b = Gamepad_Backend();
  ASSERT_TRUE(b->XInputAvailable());
  PadXState s;
  ASSERT_TRUE(b->XInputGetState(0, &s));
  EXPECT_FALSE(b->XInputGetState(1, &s));
  SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_NE(j, nullptr);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  ASSERT_TRUE(b->XInputGetState(0, &s));
  EXPECT_EQ(s.buttons & PAD_X_A, PAD_X_A);
  // The Y axis is flipped, and -(-32768) = 32768 doesn't fit 16 bits, so it is held at 32767.
  EXPECT_EQ(s.thumbLY, 32767);
  EXPECT_EQ(s.leftTrigger, 255);
  // The raw list leaves it out for the XInput side to read.
  PadRawInfo list[8];
  ASSERT_EQ(b->RawList(list, 8), 1);
  // The pad still has its entry; this flag is what tells it from a raw device.
  EXPECT_TRUE(list[0].xinputInterface);
}

}  // namespace
