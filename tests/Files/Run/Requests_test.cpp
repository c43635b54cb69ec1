/*
 * Calls the built-in functions that change rooms, restart or end the game by name, then reads the
 * globals they leave behind, chiefly g_NewRoom, where a room number or a negative code such as
 * -100, -200 or -400 waits for the main loop. The fixture supplies a short room order and a
 * current room, and the tests shift these globals to reach the ends of the order and the debugger
 * messages. The last test does without the fixture: it needs a real device, saves a frame and
 * reads the PNG back.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/QBObject.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/IO/FileAccess.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Requests.h"
#include "Files/Runner/Entry.h"
#include "Platform/GameData.h"
#include "Files/Runner/GameData_Owners.h"
#include "Files/Variable/Variable_Globals.h"
#include "Platform/EngineSettings.h"
#include "support/BuiltinCall.h"
#include "support/DeviceSkip.h"
#include "support/GPUTestWindow.h"
#include "support/InstanceFixture.h"
#include "support/RoomTestFile.h"
#include "support/TempFolder.h"

namespace {

// Eight rooms are loaded, but only 4, 2 and 7 are in the play order and 2 is current. The next
// room is therefore 7 and the previous one 4, which counting up or down by one would not give.
class RequestsTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    Function_Free();
    Requests_RegisterFunctions();
    std::vector<std::optional<datafile::RoomDef>> rooms(8, datafile::RoomDef{});
    m_rooms.Build(rooms);
    ASSERT_TRUE(m_rooms.Load());
    const uint32_t order[] = {4, 2, 7};  // the order the game plays its rooms in
    // The count is in rooms, not bytes: three uint32 entries, 12 bytes in all.
    Room_LoadOrder(reinterpret_cast<const uint8_t*>(order), 3);
    g_RoomIndex = 2;
    // A nonzero start value, so that the 0 expected after room_goto_next must have been written by
    // the call.
    g_TransitionKind = 5;
    g_ExitCode = 0;
    g_GameEndRunning = 0;
    g_DebugRestartPending = false;
    Debug_Shutdown();
  }
  void TearDown() override {
    Function_Free();
    Room_Clear();
    g_RoomIndex = -1;
    g_LayerMode = false;
    g_DebugMode = false;
    // The pointer leads into m_file, which is destroyed with the fixture, so it must not stay in
    // the global for the next test.
    g_GameData.data = nullptr;
    g_GameData.size = 0;
    g_GameData.gameEndCount = 0;
    g_GameData.gameEndListOffset = 0;
    InstanceFixture::TearDown();
  }
  // The call's report text ("" when it raised none), with errors thrown.
  std::string Raised(const char* name, std::vector<RValue> args = {}) {
    // Only a thrown error yields text. Under g_ErrorSuppress the call returns normally and the
    // result is "", even though g_ErrorRaised is set.
    try {
      RValue r = CallBuiltinReleasing(name, std::move(args));
      RValue_Free(&r);
    } catch (const QBTSLException&) {
      return Error_LastReportText();
    }
    return "";
  }
  // A game-end list of code ids held in a loaded-file block.
  void SetGameEndList(const std::vector<int32_t>& ids) {
    // The list starts at byte 8, so two ids make a 16-byte block with the ids at 8 and 12.
    // g_GameData borrows this buffer, so resizing m_file later without setting the globals again
    // would leave a stale pointer.
    m_file.assign(8 + 4 * ids.size(), 0);
    std::memcpy(m_file.data() + 8, ids.data(), 4 * ids.size());
    g_GameData.data = m_file.data();
    g_GameData.size = m_file.size();
    g_GameData.gameEndListOffset = 8;
    g_GameData.gameEndCount = static_cast<uint32_t>(ids.size());
  }
  std::vector<uint8_t> m_file;
  RoomTestFile m_rooms;
};

TEST_F(RequestsTest, RoomRequestsLeaveTheRoomForTheMainLoop) {
  EXPECT_EQ(Raised("room_goto_next"), "");
  EXPECT_EQ(g_NewRoom, 7);
  EXPECT_EQ(g_TransitionKind, 0);
  EXPECT_EQ(Raised("room_goto_previous"), "");
  EXPECT_EQ(g_NewRoom, 4);
  EXPECT_EQ(Raised("room_restart"), "");
  EXPECT_EQ(g_NewRoom, 2);
  // Two requests in one frame: the second wins.
  EXPECT_EQ(Raised("room_goto", {RValue_MakeReal(7)}), "");
  EXPECT_EQ(Raised("room_goto", {RValue_MakeReal(4)}), "");
  EXPECT_EQ(g_NewRoom, 4);
  EXPECT_EQ(Raised("game_restart"), "");
  EXPECT_EQ(g_NewRoom, -200);
  EXPECT_EQ(Debug_PendingMessages().size(), 0u);
}

TEST_F(RequestsTest, RoomStepsPastTheEndsAndUnknownRoomsAreReported) {
  struct Case {
    int32_t room;
    const char* call;
    double arg;
    const char* text;
  };
  // An arg of -1 means the call gets no argument, except for room_goto, where -1 is passed on as
  // the room number. Room 9 lies past the eight loaded rooms.
  const Case cases[] = {
      {7, "room_goto_next", -1, "Moving to next room after the last room."},
      {4, "room_goto_previous", -1, "Moving to previous room before the first room."},
      {2, "room_goto", 9, "Unexisting room number: 9"},
      {2, "room_goto", -1, "Unexisting room number: -1"},
  };
  for (const Case& c : cases) {
    g_RoomIndex = c.room;
    std::vector<RValue> args;
    if (c.arg != -1 || std::strcmp(c.call, "room_goto") == 0) args.push_back(RValue_MakeReal(c.arg));
    g_NewRoom = -1;
    EXPECT_EQ(Raised(c.call, args), c.text);
    // Should the report return, the request becomes quit.
    g_ErrorSuppress = true;
    // Put back to -1, so that the -400 expected below has to come from this second call and not
    // from the one that threw.
    g_NewRoom = -1;
    std::vector<RValue> again;
    if (!args.empty()) again.push_back(RValue_MakeReal(c.arg));
    EXPECT_EQ(Raised(c.call, again), "");
    EXPECT_TRUE(g_ErrorRaised);
    EXPECT_EQ(g_NewRoom, -400) << c.call;
    // Both flags are global: with suppression left on, the next case would not throw and its
    // report text would come back empty.
    g_ErrorSuppress = false;
    g_ErrorRaised = false;
  }
}

TEST_F(RequestsTest, RoomNextAndPrevious) {
  // A want of -1 means no neighbour: 7 is last and 4 is first in the order 4, 2, 7, room 3 is
  // loaded but not in the order, and 11 is not loaded at all.
  const struct {
    const char* call;
    int32_t room;
    double want;
  } cases[] = {
      {"room_next", 4, 2}, {"room_next", 2, 7}, {"room_next", 7, -1}, {"room_next", 3, -1},
      {"room_previous", 7, 2}, {"room_previous", 4, -1}, {"room_previous", 11, -1},
  };
  for (const auto& c : cases) {
    RValue r = CallBuiltinReleasing(c.call, {RValue_MakeReal(c.room)});
    EXPECT_EQ(r.val, c.want) << c.call << " " << c.room;
    RValue_Free(&r);
  }
}

TEST_F(RequestsTest, RestartInLayerModeTellsTheDebuggerLink) {
  g_LayerMode = true;
  CallBuiltinReleasing("game_restart");
  ASSERT_EQ(Debug_PendingMessages().size(), 1u);
  EXPECT_EQ(Debug_PendingMessages()[0].text, "Game restarted");
  EXPECT_EQ(Debug_PendingMessages()[0].type, 2);
  // With debug mode on as well, a restart adds no message, so the count stays at the one from the
  // first call.
  g_DebugMode = true;
  CallBuiltinReleasing("game_restart");
  EXPECT_EQ(Debug_PendingMessages().size(), 1u);
}

TEST_F(RequestsTest, RoomSwitchesInLayerModeTellTheDebuggerLink) {
  Run_TellDebuggerRoomSwitch(7);  // not layer mode
  EXPECT_EQ(Debug_PendingMessages().size(), 0u);
  g_LayerMode = true;
  Run_TellDebuggerRoomSwitch(7);
  ASSERT_EQ(Debug_PendingMessages().size(), 1u);
  EXPECT_EQ(Debug_PendingMessages()[0].type, 2);
  // The room left is g_RoomIndex, still 2 from SetUp; only the target is passed in.
  EXPECT_EQ(Debug_PendingMessages()[0].text,
            std::string("Room switch from ") + Room_Name(2) + " to " + Room_Name(7));
  g_DebugMode = true;
  Run_TellDebuggerRoomSwitch(4);
  EXPECT_EQ(Debug_PendingMessages().size(), 1u);
  Debug_Shutdown();
}

TEST_F(RequestsTest, GameEndRunsItsCodeOnceOnTheGlobalObject) {
  AddObject(0, "holder");
  auto* global = reinterpret_cast<CInstance*>(g_GlobalObject);
  std::vector<bool> onGlobal;
  On(0, EVENT_OTHER, 20, "first", [&](CInstance* self, CInstance* other) {
    // One entry is pushed per run, so the single true expected below also proves that the nested
    // calls do not start the list again.
    onGlobal.push_back(self == global && other == global);
    Command_GameEnd();  // game_end from a game-end script does nothing more
    RValue r = CallBuiltinReleasing("game_end", {RValue_MakeReal(9)});
    RValue_Free(&r);
  });
  On(0, EVENT_OTHER, 21, "second");
  Link();
  // Id 1 is "second" and id 0 is "first", so the expected log shows that the list's order decides,
  // not the order in which the events were added.
  SetGameEndList({1, 0});
  RValue r = CallBuiltinReleasing("game_end", {RValue_MakeReal(3)});
  RValue_Free(&r);
  EXPECT_EQ(Log(), "second first");
  EXPECT_EQ(onGlobal, (std::vector<bool>{true}));
  EXPECT_EQ(g_NewRoom, -100);
  // The nested call's 9 outlasts the outer call's 3, so the outer call must not write its exit
  // code after the list has run.
  EXPECT_EQ(g_ExitCode, 9);  // the code stored, the game end not run again
  EXPECT_EQ(g_GameEndRunning, 0);
  // The list runs once per game.
  ClearLog();
  g_NewRoom = -1;
  r = CallBuiltinReleasing("game_end");
  RValue_Free(&r);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(g_NewRoom, -100);
  // A call without an argument keeps the stored exit code, while g_NewRoom is still set to -100
  // although the list is skipped.
  EXPECT_EQ(g_ExitCode, 9);

  // A restart ordered through the debugger link holds the game end back.
  g_NewRoom = -1;
  g_DebugRestartPending = true;
  Run_EndGame(0, nullptr);
  EXPECT_EQ(g_NewRoom, -1);
}

TEST_F(RequestsTest, ScreenSaveWithoutANameWritesNothing) {
  EXPECT_THROW(Command_ScreenSave(""), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "Trying to save screen to empty image file name.");
  EXPECT_THROW(Command_ScreenSave(nullptr), QBTSLException);
}

// Reads a PNG file as RGBA rows.
bool ReadPng(const std::string& path, int* w, int* h, std::vector<uint8_t>* rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  // The size is known only now: the first read call fills in width and height, and the RGBA format
  // gives four bytes a pixel, so 8 x 6 needs 192 bytes.
  rgba->resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) return false;
  *w = static_cast<int>(image.width);
  *h = static_cast<int>(image.height);
  return true;
}

// Checks two opposite corners of an 8 x 6 frame. The top-left pixel shows the channel order
// through three different values, and the single red pixel at the bottom right shows the row
// order, since a flipped picture would have it in the top row.
TEST(ScreenSave, WritesTheFrameAsAPngInItsOwnColours) {
  std::string why;
  PlatformWindowHandle* window = GPUTest_CreateWindow(8, 6, &why);
  GPU_TEST_SKIP_IF_NULL(window, why);
  if (!GR_D3D_Init(window, 8, 6, 0) || g_GR.device->IsNull()) {
    GR_Shutdown();
    g_GR = GR_DeviceState{};
    GPUTest_DestroyWindow(window);
    SKIP_WITHOUT_DEVICE() << "no OpenGL 3.3 core context";
  }
  TempFolder save;
  File_SetFolders(save.Text(), save.Text(), save.Text());
  ASSERT_TRUE(GR_BeginScene());
  GR_D3D_ClearTargets(0xFF336699u, 1.0f, 0);  // 0xAABBGGRR: red 0x99, green 0x66, blue 0x33
  const uint32_t red = 0xFF0000FFu;
  // Left, top, right and bottom, the last two exclusive: one pixel at column 7, row 5, so the four
  // bytes of red are all the data needed.
  GPURect corner{7, 5, 8, 6};
  g_GR.context->UpdateTexture(g_GR.frameTarget, 0, &corner, &red, 0);
  Command_ScreenSave("shots/frame.png");

  int w = 0, h = 0;
  std::vector<uint8_t> px;
  ASSERT_TRUE(ReadPng((save.Path() / "shots/frame.png").string(), &w, &h, &px));
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 6);
  EXPECT_EQ((std::vector<uint8_t>(px.begin(), px.begin() + 4)), (std::vector<uint8_t>{0x99, 0x66, 0x33, 0xFF}));
  // (5 * 8 + 7) * 4 = 188, the start of the last four of 192 bytes.
  const size_t last = (size_t(5) * 8 + 7) * 4;  // bottom-right
  EXPECT_EQ((std::vector<uint8_t>(px.begin() + last, px.begin() + last + 4)),
            (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF}));

  // A name outside the save area writes nothing.
  Command_ScreenSave("../outside.png");
  EXPECT_FALSE(std::filesystem::exists(save.Path().parent_path() / "outside.png"));

  // The device goes down before the window it was made on.
  GR_Shutdown();
  g_GR = GR_DeviceState{};
  GPUTest_DestroyWindow(window);
  File_SetFolders("", "", "");
}

}  // namespace
