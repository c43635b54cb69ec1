// The GUI layer's built-ins: its size and maximised placement, device
// positions in GUI coordinates, the application surface switches and the
// virtual-key table's handles.
#include <gtest/gtest.h>

#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Constants.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Room/ViewPorts.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_ScreenMapping.h"
#include "Files/IO/IO_VirtualKey.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Run/Run_InputMapping.h"
#include "Files/Runner/Entry.h"
#include "Linux/Window/NullWindow.h"
#include "Linux/Window/PlatformWindow.h"
#include "support/BuiltinCall.h"
#include "support/InputMessages.h"

namespace {

// The built-ins are called by name, and their effect is checked through other built-ins or through
// the state they share: g_RoomDisplay for the size and scales, the application surface, and the
// visible area of the room. A null window of 640 by 480 and device sizes filled in by hand take
// the place of a real display. Mouse moves arrive as messages and are seen only after IO_Update.
// The window and the screen mapping have to be in place before IO_Init runs.
class QuboGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Entry_RecordMainThread();
    ASSERT_TRUE(PlatformWindow_Create("", 0, 0, 640, 480, 0));
    // Window, current target and back buffer share one size, so a different number in a test comes
    // from the GUI settings or from a surface.
    g_GR.currentWidth = g_GR.backBufferWidth = 640;
    g_GR.currentHeight = g_GR.backBufferHeight = 480;
    g_RoomDisplay = RoomDisplayDefaults{};
    View_InitPorts();
    Code_Constant_Init();
    Function_Free();
    InitQuboFunctions();
    IO_SetScreenMapping(&Run_InputMapping());  // as the run loop hands it in
    IO_Init();
    IO_Update();
  }
  void TearDown() override {
    IO_Shutdown();
    IO_SetScreenMapping(nullptr);
    Function_Free();
    Surface_FreeAll();
    View_InitPorts();
    int32_t w, h;
    // Taking a pending size request also clears it, so one left by a test cannot show up in the
    // next. The values themselves are not used.
    Surface_TakeApplicationSizeRequest(&w, &h);
    PlatformWindow_Destroy();
    // The sizes were written straight into the device state, so they are reset by hand too.
    g_GR = GR_DeviceState{};
    g_RoomDisplay = RoomDisplayDefaults{};
    g_ErrorSuppress = false;
  }

  NullWindowScope m_window;
};

}  // namespace

TEST_F(QuboGuiTest, TheGuiSizeIsSetThenGivenBackByMaximising) {
  EXPECT_EQ(CallBuiltinReal("display_get_gui_width"), 640);  // no surface: the window's size
  EXPECT_EQ(CallBuiltinReal("display_get_gui_height"), 480);
  EXPECT_EQ(CallBuiltinReal("display_set_gui_size", {640, 360}), 0);
  EXPECT_EQ(CallBuiltinReal("display_get_gui_width"), 640);
  EXPECT_EQ(CallBuiltinReal("display_get_gui_height"), 360);
  EXPECT_FALSE(g_RoomDisplay.guiMaximised);

  // Maximising drops the size of 640 by 360 set above. The two queries then give the window's
  // size, not that size divided by the scales 2 and 3.
  CallBuiltinWithReals("display_set_gui_maximise", nullptr, nullptr, {2, 3});
  EXPECT_TRUE(g_RoomDisplay.guiMaximised);
  EXPECT_EQ(g_RoomDisplay.guiMaximiseScaleX, 2.0f);
  EXPECT_EQ(g_RoomDisplay.guiMaximiseScaleY, 3.0f);
  // This value marks an offset that was not given, which keeps it apart from a real offset of 0.
  EXPECT_EQ(g_RoomDisplay.guiMaximiseOffsetX, 2147483648.0f);  // none given
  EXPECT_EQ(CallBuiltinReal("display_get_gui_width"), 640);
  EXPECT_EQ(CallBuiltinReal("display_get_gui_height"), 480);

  // The other spelling reaches the same state. The first two arguments are the scales, the next
  // two the offsets.
  CallBuiltinWithReals("display_set_gui_maximize", nullptr, nullptr, {1.5, 1.5, 10, -4});
  EXPECT_EQ(g_RoomDisplay.guiMaximiseOffsetX, 10.0f);
  EXPECT_EQ(g_RoomDisplay.guiMaximiseOffsetY, -4.0f);
  // Setting a size again drops the scales and offsets.
  CallBuiltinWithReals("display_set_gui_size", nullptr, nullptr, {320, 240});
  EXPECT_FALSE(g_RoomDisplay.guiMaximised);
  EXPECT_EQ(g_RoomDisplay.guiMaximiseScaleX, 1.0f);
  EXPECT_EQ(g_RoomDisplay.guiMaximiseOffsetY, 2147483648.0f);
}

TEST_F(QuboGuiTest, DevicePositionsMapToTheGuiAndUnknownDevicesGiveNothing) {
  // Odd coordinates are chosen so that halving leaves a fraction: 101 * 320 / 640 is 50.5 and 61 *
  // 240 / 480 is 30.5, which must come out as 50 and 30.
  input_messages::Move(101, 61);
  IO_Update();
  ASSERT_EQ(CallBuiltinReal("device_mouse_raw_x", {0}), 101);
  ASSERT_EQ(CallBuiltinReal("device_mouse_raw_y", {0}), 61);
  CallBuiltinWithReals("display_set_gui_size", nullptr, nullptr, {320, 240});  // half the window
  EXPECT_EQ(CallBuiltinReal("device_mouse_x_to_gui", {0}), 50);  // floored
  EXPECT_EQ(CallBuiltinReal("device_mouse_y_to_gui", {0}), 30);
  for (double device : {10.0, -1.0}) {
    // For an unknown device the raw position is 0, which is also a valid position, while the GUI
    // position is undefined. A script can tell the failure only from the second.
    EXPECT_EQ(CallBuiltinReal("device_mouse_raw_x", {device}), 0);
    EXPECT_EQ(CallBuiltinReal("Qubo_MouseYRaw", {device}), 0);
    EXPECT_EQ(CallBuiltinWithReals("device_mouse_x_to_gui", nullptr, nullptr, {device}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(CallBuiltinWithReals("device_mouse_y_to_gui", nullptr, nullptr, {device}).Kind(), VALUE_UNDEFINED);
  }
}

TEST_F(QuboGuiTest, TheApplicationSurfaceComesBackAtTheSizeItHad) {
  const int32_t id = Surface_Create(320, 200, -1);
  ASSERT_GE(id, 0);
  Surface_SetApplicationSurface(id);
  EXPECT_EQ(CallBuiltinReal("application_surface_is_enabled"), 1);
  EXPECT_EQ(CallBuiltinReal("display_get_gui_width"), 320);  // the surface's size

  CallBuiltinWithReals("application_surface_enable", nullptr, nullptr, {0});
  EXPECT_EQ(CallBuiltinReal("application_surface_is_enabled"), 0);
  EXPECT_EQ(CallBuiltinReal("display_get_gui_width"), 640);  // the window's while it is off
  int32_t w = 0, h = 0;
  // Switching the surface off must not ask for a new size; only switching it on again does.
  EXPECT_FALSE(Surface_TakeApplicationSizeRequest(&w, &h));
  // The switch is a number, not a strict 0 or 1: 0.6 counts as on here, and 0.4 counts as off for
  // the draw switch below.
  CallBuiltinWithReals("application_surface_enable", nullptr, nullptr, {0.6});
  EXPECT_EQ(CallBuiltinReal("application_surface_is_enabled"), 1);
  // The request carries the 320 by 200 the surface had before it was switched off. Taking it
  // empties it, which the check after the next call relies on.
  ASSERT_TRUE(Surface_TakeApplicationSizeRequest(&w, &h));
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  // Switching it on while it is on asks for nothing.
  CallBuiltinWithReals("application_surface_enable", nullptr, nullptr, {1});
  EXPECT_FALSE(Surface_TakeApplicationSizeRequest(&w, &h));

  CallBuiltinWithReals("application_surface_draw_enable", nullptr, nullptr, {0.4});
  EXPECT_FALSE(g_ApplicationSurfaceDrawEnabled);
  CallBuiltinWithReals("application_surface_draw_enable", nullptr, nullptr, {1});
  EXPECT_TRUE(g_ApplicationSurfaceDrawEnabled);
}

TEST_F(QuboGuiTest, ThePositionIsTheSurfacesRectangleInTheWindow) {
  RValue r = CallBuiltinWithReals("application_get_position", nullptr, nullptr, {});
  ASSERT_EQ(r.Kind(), VALUE_ARRAY);
  int left, top, right, bottom;
  GR_GetAppSurfaceRect(&left, &top, &right, &bottom);
  // The expected values come from the same rectangle the engine computes, so the loop tests the
  // order left, top, right, bottom and the type of each item. The fixed 640 below ties the right
  // edge to the window.
  const double expected[] = {double(left), double(top), double(right), double(bottom)};
  ASSERT_EQ(r.pArray->m_length, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.pArray->m_items[i].Kind(), VALUE_REAL);
    EXPECT_EQ(r.pArray->m_items[i].val, expected[i]) << i;
  }
  EXPECT_EQ(expected[2], 640);
  RValue_Free(&r);
}

TEST_F(QuboGuiTest, TheVirtualKeyTableHandsOut128HandlesAndReusesFreedOnes) {
  // Handles count from 1, not 0, so the last one equals IO_VIRTUAL_KEY_COUNT.
  for (int i = 1; i <= IO_VIRTUAL_KEY_COUNT; ++i) ASSERT_EQ(CallBuiltinReal("virtual_key_add", {0, 0, 10, 10, 'A'}), i);
  EXPECT_EQ(CallBuiltinReal("Qubo_AddVirtualKey", {0, 0, 10, 10, 'A'}), -1);
  // With the table full, the freed 5 is the single free handle, so the next key must get it.
  CallBuiltinWithReals("virtual_key_delete", nullptr, nullptr, {5});
  EXPECT_EQ(CallBuiltinReal("virtual_key_add", {0, 0, 10, 10, 'B'}), 5);
  // While errors are suppressed, the illegal handle only sets g_ErrorRaised; otherwise the report
  // would leave the call as an exception. Handle 129 is one past the last.
  g_ErrorSuppress = true;
  g_ErrorRaised = false;
  CallBuiltinWithReals("virtual_key_show", nullptr, nullptr, {129});
  EXPECT_TRUE(g_ErrorRaised);
  EXPECT_STREQ(Error_LastReportText(), "Illegal virtual key handle");
}

TEST_F(QuboGuiTest, OtherPlatformsRegionsDoNothing) {
  // These calls give undefined, unlike the other platforms' service calls, which give -1. The same
  // six arguments go to each name, whatever it expects.
  for (const char* name : {"clickable_add", "clickable_exists", "clickable_delete", "clickable_set_style"})
    EXPECT_EQ(CallBuiltinWithReals(name, nullptr, nullptr, {1, 2, 3, 4, 5, 6}).Kind(), VALUE_UNDEFINED) << name;
}

// Inside the GUI pass the new size takes effect at once; outside it waits for
// the next pass.
TEST_F(QuboGuiTest, ASizeSetDuringTheGuiPassAppliesToTheRestOfIt) {
  // The flag tells the size built-ins that the GUI pass is running. The transform is set once by
  // hand so that the visible area starts at the window's 640.
  g_RoomDisplay.guiFlag = true;
  Draw_SetGUITransform();
  EXPECT_EQ(Room_GetVisibleArea().right, 640);
  CallBuiltinWithReals("display_set_gui_size", nullptr, nullptr, {320, 240});
  EXPECT_EQ(Room_GetVisibleArea().right, 320);
  EXPECT_EQ(Room_GetVisibleArea().bottom, 240);
  CallBuiltinWithReals("display_set_gui_maximise", nullptr, nullptr, {2, 2});
  EXPECT_EQ(Room_GetVisibleArea().right, 320);  // 640 window pixels at 2 per unit
  g_RoomDisplay.guiFlag = false;
  CallBuiltinWithReals("display_set_gui_size", nullptr, nullptr, {100, 100});
  // The size of 100 by 100 is stored, but the visible area still shows the 320 from the pass that
  // has ended.
  EXPECT_EQ(Room_GetVisibleArea().right, 320);
}
