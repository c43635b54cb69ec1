// Input: the frame picture built from window events, the keyboard, mouse,
// joystick and io built-ins over it, and recording and playback of input.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Room/ViewPorts.h"
#include "Files/IO/IO_Functions.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Record.h"
#include "Files/IO/IO_ScreenMapping.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run_InputMapping.h"
#include "Files/Runner/Entry.h"
#include "Files/Run/Run_MainWindow.h"
#include "Platform/Timing.h"
#include "Linux/Input/LegacyJoystick.h"
#include "Linux/Window/NullWindow.h"
#include "Linux/Window/PlatformWindow.h"
#include "Platform/Console.h"
#include "Platform/EngineOptions.h"
#include "Platform/EngineSettings.h"
#include "support/BuiltinCall.h"
#include "support/CaptureConsole.h"
#include "support/InputMessages.h"
#include "support/TempFolder.h"
#include "support/VirtualJoystick.h"

using namespace input_messages;

namespace {

// Events queued by the input helpers show in the IO queries and built-ins after Frame(). Window,
// function table, options and run flags are global, so SetUp builds them anew and TearDown puts
// them back, or one test's keys and options would leak into the next.
class InputTest : public ::testing::Test {
 protected:
  // A failed window creation returns from here at once, and gtest then skips the test body but
  // still runs TearDown.
  void SetUp() override {
    Entry_RecordMainThread();
    ASSERT_TRUE(PlatformWindow_Create("", 0, 0, 640, 480, 0));
    // Set by hand to the window's own 640 by 480, since the mouse mapping scales by the displayed
    // size.
    g_GR.currentWidth = g_GR.backBufferWidth = 640;
    g_GR.currentHeight = g_GR.backBufferHeight = 480;
    g_WindowHasFocus = true;
    g_Running = 1;
    g_WindowClosed = 0;
    PlatformWindow_ClearKeyState();
    // The table is emptied first so that the two registrations below start from nothing.
    Function_Free();
    IO_RegisterFunctions();
    InitQuboFunctions();  // the device mouse rows
    IO_SetScreenMapping(&Run_InputMapping());  // as the run loop hands it in
    g_TimingMessagePump.store(&Win32_ProcessMessages);  // as the main window installs it
    IO_Init();
    Frame();  // the first update seeds the pending copy
  }
  // Recording is closed first, then the mapping and pump hooks are taken out before the window
  // they serve is destroyed.
  void TearDown() override {
    IO_Shutdown();
    IO_SetScreenMapping(nullptr);
    g_TimingMessagePump.store(nullptr);
    IO_Clear();
    Frame();
    Function_Free();
    PlatformWindow_Destroy();
    PlatformWindow_ClearKeyState();
    g_GR = GR_DeviceState{};
    g_WindowHasFocus = false;
    g_Running = 0;
    g_EngineOptions.InputRecord = g_EngineOptions.InputPlayback = false;
    // The recording tests point this at a string local to the test body, which is gone by now, so
    // the pointer must not stay.
    g_EngineOptions.InputFilePath = nullptr;
  }


  // As a member it is built before SetUp and destroyed after TearDown, so it spans both the
  // creation and the destruction of the window.
  NullWindowScope m_window;
};

TEST_F(InputTest, AHeldKeyIsPressedOnceAndATapBetweenFramesIsNeverHeld) {
  KeyDown('A');
  Frame();
  EXPECT_TRUE(IO_KeyPressed('A'));
  EXPECT_TRUE(IO_KeyHeld('A'));
  // The repeat arrives while A is already down, so it must not raise the pressed flag a second
  // time.
  KeyDown('A', true);  // auto-repeat
  Frame();
  EXPECT_FALSE(IO_KeyPressed('A'));
  EXPECT_TRUE(IO_KeyHeld('A'));
  EXPECT_EQ(IO_GetLastKey(), 'A');
  KeyUp('A');
  Frame();
  EXPECT_TRUE(IO_KeyReleased('A'));
  EXPECT_FALSE(IO_KeyHeld('A'));
  Frame();
  EXPECT_FALSE(IO_KeyReleased('A'));

  // Down and up fall in one frame: both edge flags are set, while held tells only the state at the
  // end, which is up.
  KeyDown('B');
  KeyUp('B');
  Frame();
  EXPECT_TRUE(IO_KeyPressed('B'));
  EXPECT_TRUE(IO_KeyReleased('B'));
  EXPECT_FALSE(IO_KeyHeld('B'));
}

// Mouse buttons differ from keys here: a tapped key reports both pressed and released, but a
// button that went down and up within one frame reports released alone.
TEST_F(InputTest, AClickBetweenFramesIsOnlyReleased) {
  ButtonDown(1, 5, 5);
  ButtonUp(1, 5, 5);
  Frame();
  EXPECT_EQ(CallBuiltinReal("mouse_check_button", {1}), 0.0);
  EXPECT_EQ(CallBuiltinReal("mouse_check_button_released", {1}), 1.0);
  EXPECT_EQ(CallBuiltinReal("mouse_check_button_pressed", {1}), 0.0);

  struct Case {
    const char* name;
    std::vector<double> args;
    double expected;
  };
  // Button 2 stays down for the whole table below, so each row asks about the same frame.
  ButtonDown(2);
  Frame();
  const Case cases[] = {
      {"mouse_check_button", {-1}, 1},  // mb_any
      {"mouse_check_button", {0}, 0},   // mb_none while one is held
      {"mouse_check_button", {2}, 1},
      {"mouse_check_button", {4}, 0},
      {"mouse_check_button_pressed", {2}, 1},
      {"device_mouse_check_button", {0, 2}, 1},
      {"device_mouse_check_button", {1, 0}, 1},   // another device: none held
      {"device_mouse_check_button", {12, 0}, 1},  // no such device: none held
      {"device_mouse_check_button", {12, -1}, 0},
      {"device_mouse_check_button_released", {-3, 1}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CallBuiltinReal(c.name, c.args), c.expected) << c.name << " " << c.args[0];
  // The argument is the device, not a button: device 0 answers with button 2, the one being held.
  EXPECT_EQ(IO_GetMouseButton(0), 2);
}

TEST_F(InputTest, KeyboardStringLastCharAndCurrentKey) {
  // Nothing can be removed from an empty text, yet the backspace still counts as the last
  // character.
  Char(8);  // backspace on the empty text
  Frame();
  EXPECT_EQ(IO_GetLastChar(), 8);
  EXPECT_STREQ(IO_GetKeyboardString(), "");
  // Fills the text to exactly 1023 characters, the longest it gets before the next one forces a
  // cut. The last is 'a' + 8, because 1022 = 39 * 26 + 8, which is the 'i' that survives below.
  for (int i = 0; i < 1023; i++) Char('a' + i % 26);
  Frame();
  EXPECT_EQ(std::strlen(IO_GetKeyboardString()), 1023u);
  Char('!');  // past 1023: only the last character is kept, then the new one
  Frame();
  EXPECT_STREQ(IO_GetKeyboardString(), "i!");  // 'a' + 1022 % 26
  // The backspace takes away the '!', leaving "i"; the 13 after it is not added to the text.
  Char(8);
  Char(13);  // a control character only sets the last character
  Frame();
  EXPECT_STREQ(IO_GetKeyboardString(), "i");
  EXPECT_EQ(IO_GetLastChar(), 13);

  KeyDown('A');
  KeyDown('B');
  Frame();
  // With both keys down B is the current one. Letting it go falls back to A, which is still held,
  // and only when A is up too does the answer become 0.
  EXPECT_EQ(IO_GetCurrentKey(), 'B');
  KeyUp('B');
  Frame();
  EXPECT_EQ(IO_GetCurrentKey(), 'A');
  KeyUp('A');
  Frame();
  EXPECT_EQ(IO_GetCurrentKey(), 0);

  // Right Alt: the generic key, then the right one.
  Send(WindowEvent::Key(true, VK_MENU, false, /*right=*/true, /*system=*/true));
  Frame();
  EXPECT_TRUE(IO_KeyPressed(18));
  EXPECT_TRUE(IO_KeyPressed(165));
  EXPECT_FALSE(IO_KeyHeld(164));
  // One event set two codes, 18 and then 165, so the last key is the right-hand one; the left one,
  // 164, is untouched.
  EXPECT_EQ(IO_GetLastKey(), 165);
}

TEST_F(InputTest, ScriptSettersLastUntilTheNextUpdate) {
  KeyDown('Q');
  Frame();
  // The script's value holds for the rest of this step; the next update works the current key out
  // again from what is held, which is still Q.
  IO_SetCurrentKey('Z');
  EXPECT_EQ(IO_GetCurrentKey(), 'Z');
  Frame();
  EXPECT_EQ(IO_GetCurrentKey(), 'Q');
  // Unlike the current key, the last key set by a script survives the update. It also makes the
  // current key read 0, although Q has not been released.
  IO_SetLastKey(7);
  Frame();
  EXPECT_EQ(IO_GetLastKey(), 7);
  EXPECT_EQ(IO_GetCurrentKey(), 0);  // until the next key-down
  IO_SetLastChar(0xE9);              // one byte, sign-extended
  // 0xE9 is 233, and read as a signed byte that is 233 - 256 = -23.
  EXPECT_EQ(IO_GetLastChar(), -23);
  IO_SetKeyboardString("h\xC3\xA9llo");
  Frame();
  EXPECT_STREQ(IO_GetKeyboardString(), "h\xC3\xA9llo");
  // A code beyond the 256 keys has no map entry and comes back unchanged.
  EXPECT_EQ(IO_GetKeyMap(300), 300);

  // io_clear forgets device 0 and the text but leaves the other devices.
  IO_SetMouseButton(2, 5);
  // The value comes first and the device second: device 5 gets held button 2 above and last button
  // 3 here.
  IO_SetLastButton(3, 5);
  CallBuiltinReal("io_clear");
  EXPECT_STREQ(IO_GetKeyboardString(), "");
  EXPECT_EQ(IO_GetMouseButton(5), 2);
  EXPECT_EQ(IO_GetLastButton(5), 3);
  EXPECT_EQ(IO_GetLastKey(), 0);
}

// Key 0 asks for "no key" and key 1 for "any key", so their answers swap once A goes down. Codes
// outside the table, such as 256 and -5, answer 0 either way.
TEST_F(InputTest, KeyChecksOfNoKeyAnyKeyAndOutOfRange) {
  struct Case {
    double key, expected;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{65, 0}, Case{256, 0}, Case{-5, 0}})
    EXPECT_EQ(CallBuiltinReal("keyboard_check", {c.key}), c.expected) << c.key;
  KeyDown('A');
  Frame();
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{65, 1}, Case{256, 0}, Case{-5, 0}})
    EXPECT_EQ(CallBuiltinReal("keyboard_check", {c.key}), c.expected) << c.key;
  EXPECT_EQ(CallBuiltinReal("keyboard_check_pressed", {1}), 1.0);
  // True because no key was released in this frame.
  EXPECT_EQ(CallBuiltinReal("keyboard_check_released", {0}), 1.0);
  // Cleared within the step: no longer pressed for the rest of it.
  CallBuiltinReal("keyboard_clear", {65});
  EXPECT_EQ(CallBuiltinReal("keyboard_check_pressed", {65}), 0.0);
  EXPECT_EQ(CallBuiltinReal("keyboard_check", {65}), 0.0);

  // The key map applies to window messages.
  CallBuiltinReal("keyboard_set_map", {'W', VK_UP});
  EXPECT_EQ(CallBuiltinReal("keyboard_get_map", {'W'}), double(VK_UP));
  // The window reports W, but the map turns it into the up key before it is stored, so W itself
  // reads as not held.
  KeyDown('W');
  Frame();
  EXPECT_EQ(CallBuiltinReal("keyboard_check", {VK_UP}), 1.0);
  EXPECT_EQ(CallBuiltinReal("keyboard_check", {'W'}), 0.0);
  CallBuiltinReal("keyboard_unset_map");
  EXPECT_EQ(CallBuiltinReal("keyboard_get_map", {'W'}), double('W'));
}

TEST_F(InputTest, SynthesisedKeysAndDirectChecksStayWithTheGame) {
  // keyboard_key_press reaches only the engine's own input, in the next frame.
  CallBuiltinReal("keyboard_key_press", {'K'});
  EXPECT_EQ(CallBuiltinReal("keyboard_check", {'K'}), 0.0);
  Frame();
  EXPECT_EQ(CallBuiltinReal("keyboard_check_pressed", {'K'}), 1.0);
  EXPECT_EQ(CallBuiltinReal("keyboard_check_direct", {'K'}), 0.0);  // no such key went down in the window
  CallBuiltinReal("keyboard_key_release", {'K'});
  Frame();
  // The synthetic release is queued like the press and takes effect in the following frame.
  EXPECT_EQ(CallBuiltinReal("keyboard_check_released", {'K'}), 1.0);

  // NumLock is the engine's own flag.
  EXPECT_EQ(CallBuiltinReal("keyboard_get_numlock"), 0.0);
  CallBuiltinReal("keyboard_set_numlock", {1});
  EXPECT_EQ(CallBuiltinReal("keyboard_get_numlock"), 1.0);
  CallBuiltinReal("keyboard_set_numlock", {0});
  EXPECT_EQ(CallBuiltinReal("keyboard_get_numlock"), 0.0);
}

// Each event is posted before its wait begins, because the wait blocks this single thread and has
// to pump the message itself. A wait that missed its event would hang the test.
TEST_F(InputTest, WaitsEndWhenTheWindowCloses) {
  // A key-down already waiting ends keyboard_wait at once.
  PlatformWindow_PostEvent(WindowEvent::Key(true, 'J'));
  CallBuiltinReal("keyboard_wait");
  // No Frame() has run since the key arrived, so it is looked up in the pending copy and not in
  // the frame picture.
  EXPECT_EQ(IO_PendingLastKey(), 'J');
  // No key comes, but the window closes: the wait ends too.
  PlatformWindow_PostEvent(WindowEvent::Of(WindowEventKind::Close));
  CallBuiltinReal("keyboard_wait");
  EXPECT_EQ(g_Running, 0);
  // The close cleared the run flag; it is set again so that the next wait is ended by the button
  // and not by the earlier close.
  g_Running = 1;
  g_WindowClosed = 0;
  PlatformWindow_PostEvent(WindowEvent::Mouse(WindowEventKind::ButtonDown, 0, 0, 2));
  CallBuiltinReal("mouse_wait");
  EXPECT_EQ(IO_PendingLastButton(), 2);
  PlatformWindow_PostEvent(WindowEvent::Of(WindowEventKind::Close));
  CallBuiltinReal("mouse_wait");
  // The 2 left by the wait before is gone: a wait ended by a close leaves no button behind.
  EXPECT_EQ(IO_PendingLastButton(), 0);
}

TEST_F(InputTest, DirectCheckReadsTheWindowAndZeroWithoutTheFocus) {
  PlatformWindow_PostEvent(WindowEvent::Key(true, 'D'));
  // Pumps the message without an update, which is enough for the direct check since it does not
  // use the frame picture.
  Win32_ProcessMessages();
  EXPECT_EQ(CallBuiltinReal("keyboard_check_direct", {'D'}), 1.0);  // before any update
  Send(WindowEventKind::FocusLost);
  EXPECT_EQ(CallBuiltinReal("keyboard_check_direct", {'D'}), 0.0);
  // The key was not let go in between, so the window's own key state outlives the loss of focus
  // and is only hidden meanwhile.
  Send(WindowEventKind::FocusGained);
  EXPECT_EQ(CallBuiltinReal("keyboard_check_direct", {'D'}), 1.0);
  EXPECT_EQ(CallBuiltinReal("keyboard_check_direct", {300}), 0.0);
}

TEST_F(InputTest, MousePositionsMapThroughTheViewsAndTheLetterbox) {
  CRoom* room = new CRoom();
  // Twice the displayed 640 by 480, so without a view the window point 100, 50 becomes 200, 100 in
  // the room.
  room->m_width = 1280;
  room->m_height = 960;
  g_RunRoom = room;
  Move(100, 50);
  Frame();
  // No view: the room over the displayed size.
  EXPECT_EQ(CallBuiltinReal("device_mouse_x", {0}), 200.0);
  EXPECT_EQ(IO_GetMouseY(0), 100);
  // The raw position stays in window pixels, without the doubling; a device that does not exist
  // gives 0.
  EXPECT_EQ(CallBuiltinReal("device_mouse_raw_x", {0}), 100.0);
  EXPECT_EQ(CallBuiltinReal("device_mouse_raw_y", {12}), 0.0);
  // A view: through its port.
  room->m_views[0]->visible = true;
  // A 640 by 480 port shows a 320 by 240 area starting at 1000, 500, so window pixels count half:
  // 1000 + 100 / 2 = 1050 and 500 + 50 / 2 = 525.
  View_SetPort(0, 0, 0, 640, 480, 1000, 500, 320, 240, 0, -1, -1);
  EXPECT_EQ(IO_GetMouseX(0), 1050);
  EXPECT_EQ(IO_GetMouseY(0), 525);
  View_InitPorts();
  // Cleared before the delete so that the global does not point at a freed room in the lookup
  // below.
  g_RunRoom = nullptr;
  delete room;
  EXPECT_EQ(IO_GetMouseX(11), 0);
}

TEST_F(InputTest, WheelAndFocusLoss) {
  // A wheel turn counts for one frame only; the next update drops it without any opposite event.
  Wheel(1);
  Frame();
  EXPECT_EQ(CallBuiltinReal("mouse_wheel_up"), 1.0);
  EXPECT_EQ(CallBuiltinReal("mouse_wheel_down"), 0.0);
  Frame();
  EXPECT_EQ(CallBuiltinReal("mouse_wheel_up"), 0.0);

  KeyDown('A');
  ButtonDown(3);
  Frame();
  Send(WindowEventKind::FocusLost);
  Frame();
  EXPECT_FALSE(IO_KeyHeld('A'));
  // Losing the focus drops held keys without a release, so a game must not wait for the released
  // flag to learn of it.
  EXPECT_FALSE(IO_KeyReleased('A'));
  EXPECT_FALSE(IO_MouseCheckButton(3, 0));
  // mouse_clear(-1) clears all three buttons.
  ButtonDown(1);
  ButtonDown(3);
  Frame();
  CallBuiltinReal("mouse_clear", {-1});
  EXPECT_EQ(CallBuiltinReal("mouse_check_button", {-1}), 0.0);
  // A second update must not bring the buttons back, so the clear has to reach the pending copy as
  // well as the current frame.
  Frame();
  EXPECT_EQ(CallBuiltinReal("mouse_check_button", {-1}), 0.0);
}

TEST_F(InputTest, JoysticksThroughTheSystem) {
  EXPECT_EQ(CallBuiltinReal("joystick_exists", {1}), 0.0);
  // Without a joystick each query has its own neutral answer: 101 for the direction, -1 for the
  // hat and 0 for the rest.
  EXPECT_EQ(CallBuiltinReal("joystick_direction", {1}), 101.0);
  EXPECT_EQ(CallBuiltinReal("joystick_pov", {1}), -1.0);
  EXPECT_EQ(CallBuiltinReal("joystick_axes", {1}), 0.0);
  EXPECT_EQ(CallBuiltinReal("joystick_xpos", {1}), 0.0);

  VirtualJoystick stick;
  ASSERT_TRUE(stick.Ok());
  // Bits 0 and 31 are the first and the last of 32 buttons. Scripts count from 1, so these are
  // buttons 1 and 32, while 0 and 33 lie outside and read as up.
  stick.Set(10000, 60000, (1u << 0) | (1u << 31));
  EXPECT_EQ(CallBuiltinReal("joystick_exists", {1}), 1.0);
  EXPECT_EQ(CallBuiltinReal("joystick_exists", {2}), 0.0);  // id 2 is the second joystick
  EXPECT_EQ(CallBuiltinReal("joystick_direction", {1}), 97.0);  // down-left
  EXPECT_EQ(CallBuiltinReal("joystick_axes", {1}), 6.0);
  EXPECT_EQ(CallBuiltinReal("joystick_buttons", {1}), 32.0);
  EXPECT_EQ(CallBuiltinReal("joystick_has_pov", {1}), 1.0);
  EXPECT_EQ(CallBuiltinReal("joystick_check_button", {1, 1}), 1.0);
  EXPECT_EQ(CallBuiltinReal("joystick_check_button", {1, 2}), 0.0);
  EXPECT_EQ(CallBuiltinReal("joystick_check_button", {1, 32}), 1.0);
  EXPECT_EQ(CallBuiltinReal("joystick_check_button", {1, 33}), 0.0);
  EXPECT_EQ(CallBuiltinReal("joystick_check_button", {1, 0}), 0.0);
  // The raw range from 0 up is scaled to run from -1 to 1 around 32767: 10000 gives about -0.695.
  EXPECT_NEAR(CallBuiltinReal("joystick_xpos", {1}), 10000.0 / 32767.0 - 1.0, 1e-6);
  EXPECT_EQ(CallBuiltinReal("joystick_pov", {1}), -1.0);  // hat centred
  stick.SetHat(SDL_HAT_RIGHT);
  EXPECT_EQ(CallBuiltinReal("joystick_pov", {1}), 90.0);
  RValue name = CallBuiltinWithReals("joystick_name", nullptr, nullptr, {1});
  EXPECT_EQ(name.Kind(), VALUE_STRING);
  // The name comes back as a string value that the caller has to free.
  RValue_Free(&name);
  stick.Detach();
  EXPECT_EQ(CallBuiltinReal("joystick_direction", {0}), 101.0);
}

TEST_F(InputTest, RecordingWritesOneRecordPerFrameAndPlaybackReproducesIt) {
  TempFolder folder;
  // The options keep a bare pointer into this string, so it has to outlive both the recording and
  // the playback.
  std::string path = (folder.Path() / "input.rec").string();
  g_EngineOptions.InputRecord = true;
  g_EngineOptions.InputFilePath = path.data();
  // SetUp already ran this with recording off; it runs again because the options are taken up
  // here.
  IO_Init();
  ASSERT_TRUE(IO_RecordActive());
  std::vector<std::vector<int>> seen;
  // Gathers flags, keys and window mouse position as plain numbers, so that a whole frame compares
  // in one step during playback.
  auto snapshot = [] {
    return std::vector<int>{IO_KeyHeld('A'), IO_KeyPressed('A'), IO_KeyReleased('A'), IO_MouseCheckButton(1, 0),
                            IO_MouseCheckButtonPressed(1, 0), IO_MouseWheelDown(0), IO_GetCurrentKey(),
                            IO_GetLastChar(), IO_GetWindowMouseX(0), IO_GetWindowMouseY(0)};
  };
  KeyDown('A');
  Frame();
  seen.push_back(snapshot());
  Char('x');
  // The negative y checks that positions left of or above the window keep their sign through the
  // file.
  Move(33, -7);
  ButtonDown(1, 33, -7);
  Wheel(-1);
  Frame();
  seen.push_back(snapshot());
  ButtonUp(1);
  Frame();
  seen.push_back(snapshot());
  // Closes the recording, so the size below counts whole records: three frames of 5086 bytes are
  // 15258.
  IO_Shutdown();
  EXPECT_EQ(std::filesystem::file_size(path), 3u * 5086u);

  // Playback: the window's own input no longer reaches the frame.
  IO_Clear();
  g_EngineOptions.InputRecord = false;
  g_EngineOptions.InputPlayback = true;
  IO_Init();
  ASSERT_TRUE(IO_PlaybackActive());
  for (size_t i = 0; i < seen.size(); i++) {
    // Live input is fed in before each played frame; if it got through, Z would be held or the
    // position would be 500, 500.
    KeyDown('Z');
    Move(500, 500);
    Frame();
    EXPECT_EQ(snapshot(), seen[i]) << "frame " << i;
    EXPECT_FALSE(IO_KeyHeld('Z'));
  }
  // The text is restored from the recording too: the 'x' typed in the second frame.
  EXPECT_STREQ(IO_GetKeyboardString(), "x");
  // Past the end: held stays held, the per-frame flags clear.
  Frame();
  EXPECT_TRUE(IO_KeyHeld('A'));
  EXPECT_FALSE(IO_KeyPressed('A'));
  EXPECT_FALSE(IO_MouseCheckButtonReleased(1, 0));
  IO_Shutdown();
}

TEST_F(InputTest, PlaybackBoundsWhatItReads) {
  TempFolder folder;
  // One record whose text fills every slot, then a partial record.
  std::vector<uint8_t> bytes(IO_RECORD_SIZE + 100, 0);
  // Sets the low byte of all 1025 four-byte text slots, from offset 4 to offset 4100. No slot is
  // left as a terminator, so the reader has to end the string itself, at 1024 characters.
  for (int i = 0; i < 1025; i++) {
    bytes[4 + i * 4] = 'q';
  }
  // Held flags start at 4112, one byte per key code, so A (65) sits at 4177.
  bytes[4112 + 'A'] = 1;  // A held
  std::string path = (folder.Path() / "cut.rec").string();
  {
    // The enclosing block closes the stream, so all bytes are in the file before playback opens
    // it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  g_EngineOptions.InputPlayback = true;
  g_EngineOptions.InputFilePath = path.data();
  IO_Init();
  Frame();
  EXPECT_EQ(std::strlen(IO_GetKeyboardString()), 1024u);  // ended within its room
  EXPECT_TRUE(IO_KeyHeld('A'));
  Frame();  // only part of a record left: nothing applied
  EXPECT_TRUE(IO_KeyHeld('A'));
  EXPECT_EQ(std::strlen(IO_GetKeyboardString()), 1024u);
  IO_Shutdown();

  // A file that cannot be opened is reported and live input goes on.
  std::string missing = (folder.Path() / "none" / "x.rec").string();
  g_EngineOptions.InputFilePath = missing.data();
  // Has to be in place before IO_Init, which is where the message is printed.
  CaptureConsole log(&g_ReleaseConsole);
  IO_Init();
  EXPECT_FALSE(IO_PlaybackActive());
  EXPECT_NE(log.text.find("Unable to open input playback file"), std::string::npos);
  KeyDown('L');
  Frame();
  EXPECT_TRUE(IO_KeyHeld('L'));
}

}  // namespace
