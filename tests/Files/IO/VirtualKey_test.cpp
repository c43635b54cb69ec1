// Virtual keys: buttons from the options file, the per-frame hit test that
// drives keys and mouse buttons, the built-ins and the saved-game section.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Base/IniFile.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Constants.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_ScreenMapping.h"
#include "Files/IO/IO_VirtualKey.h"
#include "Files/Run/Run_InputMapping.h"
#include "Files/Runner/Entry.h"
#include "Linux/Window/NullWindow.h"
#include "Linux/Window/PlatformWindow.h"
#include "support/BuiltinCall.h"

namespace {

// Drives the virtual key table through a null window of 640 by 480 and reads the outcome through
// the ordinary key and mouse queries. The tests fill the table from option text, through the
// built-ins or by writing to a record, then call Frame for a step of input, which hands over
// pointer records and runs one IO_Update. SetUp registers the built-ins and starts the input code
// with the run loop's screen mapping. TearDown undoes this and resets g_GR and g_ErrorSuppress,
// which outlive a test.
class VirtualKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Entry_RecordMainThread();
    ASSERT_TRUE(PlatformWindow_Create("", 0, 0, 640, 480, 0));
    // Window, current size and back buffer agree, so the tests can use window positions and key
    // rectangles in the same units: a pointer at 5,5 lies in a key from 0 to 10.
    g_GR.currentWidth = g_GR.backBufferWidth = 640;
    g_GR.currentHeight = g_GR.backBufferHeight = 480;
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
    PlatformWindow_Destroy();
    g_GR = GR_DeviceState{};
    // Reset here and not in the test that sets it, so a failed assertion can't leave it on for
    // later tests.
    g_ErrorSuppress = false;
  }
  // One frame with the given pointers down (window positions).
  void Frame(std::vector<std::pair<int, int>> down = {}) {
    // Records not filled below stay zero and count as pointers that are up. Callers may pass at
    // most POINTER_RECORD_COUNT positions.
    int32_t block[POINTER_RECORD_COUNT][5] = {};
    for (size_t i = 0; i < down.size(); i++) {
      // The top bit of the first field marks the pointer as down; the next two fields hold x and
      // y.
      block[i][0] = int32_t(0x80000000u);
      block[i][1] = down[i].first;
      block[i][2] = down[i].second;
    }
    IO_SetPointerRecords(&block[0][0]);
    IO_Update();
  }

  NullWindowScope m_window;
};

TEST_F(VirtualKeyTest, OptionsFileButtonsDriveTheirKeysAndButtons) {
  IniFile ini;
  ini.LoadFromString(
      "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=4\nTEXTURE=pad\n"
      "[IO_BUTTON_0]\nX=0\nY=0\nW=10\nH=10\nKEY=VK_SPACE\n"
      "[IO_BUTTON_1]\nX=20\nY=0\nW=10\nH=10\nKEY=a\n"
      "[IO_BUTTON_2]\nX=40\nY=0\nW=10\nH=10\nKEY=vk_space\n"
      "[IO_BUTTON_3]\nX=60\nY=0\nW=10\nH=10\nKEY=MB_LEFT\nBUTTON=MB_LEFT\n");
  IO_LoadVirtualButtons(&ini);
  const IO_VirtualKey* keys = IO_VirtualKeys();
  ASSERT_NE(keys, nullptr);
  // VK_SPACE is matched by name and gives 32, while a single letter gives its own code. Names are
  // case-sensitive: "vk_space" falls back to its first character, 'v', which is 118.
  EXPECT_EQ(keys[0].key, 32);
  EXPECT_EQ(keys[1].key, 97);
  EXPECT_EQ(keys[2].key, 118);
  // MB_LEFT means nothing as a key and gives 0; only the BUTTON entry makes it mouse button 1.
  EXPECT_EQ(keys[3].key, 0);
  EXPECT_EQ(keys[3].button, 1);
  EXPECT_EQ(keys[4].flags, 0);
  // The record holds the far edge, not the width: 0 + 10.
  EXPECT_EQ(keys[0].x2, 10);
  EXPECT_EQ(keys[0].flags, IO_VIRTUAL_KEY_IN_USE);
  // A touched key is pressed in that frame, held from the next, released after.
  Frame({{5, 5}, {65, 5}});
  EXPECT_TRUE(IO_KeyPressed(32));
  EXPECT_FALSE(IO_KeyHeld(32));
  EXPECT_TRUE(IO_MouseCheckButtonPressed(1, 0));
  Frame({{5, 5}, {65, 5}});
  EXPECT_FALSE(IO_KeyPressed(32));
  EXPECT_TRUE(IO_KeyHeld(32));
  EXPECT_TRUE(IO_MouseCheckButton(1, 0));
  Frame();
  EXPECT_TRUE(IO_KeyReleased(32));
  EXPECT_FALSE(IO_KeyHeld(32));
  EXPECT_TRUE(IO_MouseCheckButtonReleased(1, 0));
  // The right edge is outside.
  Frame({{10, 5}});
  EXPECT_FALSE(IO_KeyPressed(32));
}

TEST_F(VirtualKeyTest, OverlappingKeysBothDriveAndThe33rdKeyNeverGoesDown) {
  // Handles are the record index plus one. The letters repeat after 26, so key 33 (i = 32) starts
  // as 65 + 6, 'G', the same as key 7.
  for (int i = 0; i < 33; i++) ASSERT_EQ(CallBuiltinReal("virtual_key_add", {0, 0, 100, 100, double(65 + (i % 26))}), i + 1);
  // Key 33 alone drives '0'.
  IO_VirtualKeys()[32].key = '0';
  Frame({{50, 50}});
  EXPECT_TRUE(IO_KeyPressed('A'));
  // 'Z' belongs to key 26 alone, so one pointer has driven keys 1 and 26 in the same frame.
  EXPECT_TRUE(IO_KeyPressed('Z'));
  EXPECT_FALSE(IO_KeyPressed('0'));
  Frame({{50, 50}});
  // Held follows pressed by one frame, so a second frame is needed to rule out a late press.
  EXPECT_FALSE(IO_KeyHeld('0'));
}

TEST_F(VirtualKeyTest, BuiltInsCheckHandlesAndShownDeletedKeysAreNeverHit) {
  const double h = CallBuiltinReal("virtual_key_add", {0, 0, 50, 50, 'K'});
  ASSERT_EQ(h, 1);
  CallBuiltinReal("virtual_key_show", {h});
  EXPECT_EQ(IO_VirtualKeys()[0].flags, IO_VIRTUAL_KEY_IN_USE | IO_VIRTUAL_KEY_SHOWN);
  CallBuiltinReal("virtual_key_delete", {h});
  EXPECT_EQ(IO_VirtualKeys()[0].flags, 0);
  CallBuiltinReal("virtual_key_show", {h});
  // Showing a deleted key still sets its shown bit, but without the in-use bit the hit test passes
  // it over.
  EXPECT_EQ(IO_VirtualKeys()[0].flags, IO_VIRTUAL_KEY_SHOWN);
  Frame({{10, 10}});
  EXPECT_FALSE(IO_KeyPressed('K'));
  // Its record is not handed out again until the room ends.
  EXPECT_EQ(CallBuiltinReal("virtual_key_add", {0, 0, 5, 5, 'L'}), 2);
  IO_VirtualKey_ClearAll();
  EXPECT_EQ(CallBuiltinReal("virtual_key_add", {0, 0, 5, 5, 'L'}), 1);
  g_ErrorSuppress = true;
  // Valid handles run from 1 to 128; 0 and 129 lie just outside.
  for (double bad : {0.0, 129.0, -1.0}) {
    CallBuiltinReal("virtual_key_hide", {bad});
    EXPECT_STREQ(Error_LastReportText(), "Illegal virtual key handle");
  }
}

TEST_F(VirtualKeyTest, TheSavedSectionRoundTripsAndAWrongMarkFailsTheLoad) {
  CallBuiltinReal("virtual_key_add", {1, 2, 3, 4, 'Q'});
  CallBuiltinReal("virtual_key_show", {1});
  Buffer_Standard buffer(64, 1, 1);
  IO_SaveState(&buffer);
  // The whole table is written, used or not: two 4-byte head fields, then 128 records of 44 bytes,
  // 5640 in all.
  ASSERT_EQ(buffer.m_Position, 8 + 128 * 44);
  int32_t head[2];
  std::memcpy(head, buffer.m_pData, 8);
  EXPECT_EQ(head[0], 852);
  EXPECT_EQ(head[1], 128);
  int16_t flags;
  std::memcpy(&flags, buffer.m_pData + 8, 2);
  EXPECT_EQ(flags, 3);
  IO_VirtualKey_ClearAll();
  // Saving leaves the position at the end, so loading has to start from a rewind.
  buffer.Seek(0, 0);
  ASSERT_TRUE(IO_LoadState(&buffer));
  EXPECT_EQ(IO_VirtualKeys()[0].flags, 3);
  EXPECT_EQ(IO_VirtualKeys()[0].x2, 4);
  EXPECT_EQ(IO_VirtualKeys()[0].key, 'Q');
  // A section that does not start with 852, is cut short or claims too many
  // records is refused and leaves the table as it was.
  for (int variant = 0; variant < 3; variant++) {
    SCOPED_TRACE(variant);
    Buffer_Standard bad(64, 1, 1);
    IO_SaveState(&bad);
    // Variant 0 spoils the mark and variant 2 the count; variant 1 writes the correct 128 back and
    // is cut short below.
    int32_t patched = variant == 0 ? 851 : variant == 2 ? 129 : 128;
    std::memcpy(bad.m_pData + (variant == 0 ? 0 : 4), &patched, 4);
    // 100 bytes are the 8-byte head, two full records and 4 bytes of a third.
    if (variant == 1) bad.m_Position = 100;  // only part of the records
    const int32_t used = bad.m_Position;
    Buffer_Standard cut(used, 1, 1);
    cut.WriteBlockAt(bad.m_pData, used, 0, -1, 0);
    cut.m_Position = 0;
    EXPECT_FALSE(IO_LoadState(&cut));
    // 'Q' is still there from the good load above, so a refused load must not have cleared or half
    // filled the table.
    EXPECT_EQ(IO_VirtualKeys()[0].key, 'Q');
  }
}

}  // namespace
