// Saved games: a room with instances, layers, tiles and cameras round-trips;
// loads wait for the frame step; broken or misplaced snapshots change nothing.
#include "Files/Run/Run_GameSave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Error.h"
#include "Files/Code/RefString.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/IO/FileAccess.h"
#include "Files/Instance/Instance.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Platform/GameData.h"
#include "Files/Variable/Variable_Globals.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"
#include "support/CaptureConsole.h"
#include "support/FileSizeLimit.h"
#include "support/InstanceFixture.h"
#include "support/TempFolder.h"

namespace {

// Every test starts from the same small world: one 800-wide room with one layer, one tile, two
// instances, a camera and a score of 42. The tests overwrite g_Score after saving, so reading 42
// later shows that a load was applied and reading the overwritten value shows that it was not.
class GameSaveTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    Buffer_FreeAll();
    File_SetFolders(program.Text(), save.Text(), program.Text());
    AddObject(0, "thing");
    Link();
    g_RunTimeRooms.assign(1, m_room);
    g_RoomIndex = 0;
    m_room->m_width = 800;
    m_room->AddLayer(7, 100, "Things");
    RoomTile tile;
    tile.x = 5;
    tile.background = 2;
    m_room->AddTile(tile);
    a = m_room->CreateInstance(10, 20, 0);
    b = m_room->CreateInstance(30, 40, 0);
    camera = g_CameraManager.CreateCamera();
    camera->SetViewX(123);
    g_Score = 42;
  }
  void TearDown() override {
    Game_ForgetQueuedLoad();
    // A failed ASSERT leaves a test early, so the cut-snapshot test may not reach its own reset of
    // this flag.
    g_ErrorSuppress = false;
    // A performed load may have put another room in g_RunRoom, so the base teardown is given the
    // current room and not the one from SetUp.
    m_room = g_RunRoom;
    g_RunTimeRooms.clear();
    g_CameraManager.Clear();
    Buffer_FreeAll();
    File_SetFolders("", "", "");
    g_Score = 0;
    InstanceFixture::TearDown();
  }
  // The new buffer is written from its start, so its m_Position afterwards is the snapshot's
  // length in bytes. The index comes back even when the save fails, because EXPECT does not stop
  // the test.
  int32_t SaveToNewBuffer() {
    const int32_t index = Buffer_Create(1024, BUFFER_GROW, 1);
    EXPECT_TRUE(Game_SaveToBuffer(index));
    return index;
  }

  TempFolder program, save;
  // After an applied load, look instances and cameras up by id; these pointers belong to the state
  // before it.
  CInstance* a = nullptr;
  CInstance* b = nullptr;
  CCamera* camera = nullptr;
};

TEST_F(GameSaveTest, ARoomWithInstancesLayersTilesAndCamerasRoundTrips) {
  const int32_t index = SaveToNewBuffer();
  // The ids are copied out now because the checks after the load must not go through the old
  // objects.
  const int32_t idA = a->m_id, idB = b->m_id, tileId = m_room->m_tiles[0].id;
  const int32_t lastTile = g_LastTileId;
  const int32_t cameraId = camera->GetId();
  // Each value is spoiled after the save, so the checks below can pass only with data from the
  // snapshot.
  g_Score = 7;
  a->m_x = 999;
  m_room->m_width = 1;
  camera->SetViewX(0);
  ASSERT_TRUE(Game_QueueLoad(index));
  // Nothing changes before the frame step performs the load.
  EXPECT_EQ(g_Score, 7);
  Game_PerformQueuedLoad();
  EXPECT_FALSE(Game_IsLoadQueued());
  EXPECT_EQ(g_Score, 42);
  ASSERT_NE(g_RunRoom, nullptr);
  EXPECT_EQ(g_RunRoom->m_width, 800);
  EXPECT_EQ(g_RunRoom->m_Active.count, 2);
  CInstance* la = Instance_Find(idA);
  ASSERT_NE(la, nullptr);
  EXPECT_EQ(la->m_x, 10);
  EXPECT_EQ(la->m_y, 20);
  ASSERT_NE(Instance_Find(idB), nullptr);
  EXPECT_EQ(Instance_Find(idB)->m_x, 30);
  ASSERT_EQ(g_RunRoom->m_layers.count, 1);
  EXPECT_STREQ(g_RunRoom->m_layers.head->m_name, "Things");
  EXPECT_EQ(g_RunRoom->m_layers.head->m_depth, 100);
  ASSERT_EQ(g_RunRoom->TileCount(), 1);
  EXPECT_EQ(g_RunRoom->m_tiles[0].id, tileId);
  EXPECT_EQ(g_RunRoom->m_tiles[0].background, 2);
  // Restoring a tile must keep its saved id and not use up a new one.
  EXPECT_EQ(g_LastTileId, lastTile);
  // Cameras are made anew by the load.
  CCamera* c = g_CameraManager.GetCamera(cameraId);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->m_viewX, 123);
}

TEST_F(GameSaveTest, ASnapshotAfterOtherBytesLoadsNothing) {
  const int32_t index = Buffer_Create(1024, BUFFER_GROW, 1);
  // The snapshot begins at byte 100. Queueing still succeeds, so the refusal shows only once the
  // load is performed.
  Buffer_Get(index)->Seek(BUFFER_SEEK_START, 100);
  ASSERT_TRUE(Game_SaveToBuffer(index));
  g_Score = 7;
  ASSERT_TRUE(Game_QueueLoad(index));
  Game_PerformQueuedLoad();
  EXPECT_EQ(g_Score, 7);
  EXPECT_EQ(g_RunRoom, m_room);
}

TEST_F(GameSaveTest, ACutSnapshotChangesNothing) {
  const int32_t full = SaveToNewBuffer();
  // This is the number of bytes written, not the buffer's capacity.
  const int32_t size = Buffer_Get(full)->m_Position;
  g_Score = 7;
  const int32_t cameraId = camera->GetId();
  const CRoom* before = g_RunRoom;
  // Cut at every few bytes: the sections that report their faults as errors
  // are heard, and nothing is applied.
  g_ErrorSuppress = true;
  // A step of 7 shares no factor with 4, so the cuts 8, 15, 22, 29 leave remainders 0, 3, 2 and 1
  // and fall inside four-byte words as well as between them.
  for (int32_t cut = 8; cut < size; cut += 7) {
    // The fixed buffer is exactly as long as the cut, so no leftover bytes stand behind the
    // truncated data.
    const int32_t part = Buffer_Create(cut, BUFFER_FIXED, 1);
    std::memcpy(Buffer_Get(part)->m_pData, Buffer_Get(full)->m_pData, static_cast<size_t>(cut));
    ASSERT_TRUE(Game_QueueLoad(part));
    Game_PerformQueuedLoad();
    ASSERT_EQ(g_Score, 7) << cut;
    ASSERT_EQ(g_RunRoom, before) << cut;
    // Comparing the pointer, not just the id, shows that the instance was not destroyed and made
    // again.
    ASSERT_EQ(Instance_Find(a->m_id), a) << cut;
    Buffer_Free(part);
  }
  g_ErrorSuppress = false;
  ASSERT_NE(g_CameraManager.GetCamera(cameraId), nullptr);
  EXPECT_EQ(g_CameraManager.GetCamera(cameraId)->m_viewX, 123);
}

// A tilemap's size in a save whose cells no buffer could hold: the load is
// refused whatever the product of the two words, and the game stays as it was.
TEST_F(GameSaveTest, ATilemapSizeBeyondTheSaveIsRefused) {
  CLayer* layer = Layer_FindByName(m_room, "Things");
  ASSERT_NE(layer, nullptr);
  auto* map = static_cast<CLayerTilemapElement*>(Layer_NewElement(LAYER_ELEMENT_TILEMAP));
  // Unusual fractional coordinates make it unlikely that the 16-byte pattern searched for below
  // turns up elsewhere in the save.
  map->m_x = 1234.5f;
  map->m_y = 2345.5f;
  map->m_width = 3;
  map->m_height = 5;
  // The 15 cells match 3 x 5, and the parentheses set them to zero.
  map->m_cells = new uint32_t[15]();
  map->m_cellsOwned = true;
  Layer_AddElement(m_room, layer, map, false);
  const int32_t full = SaveToNewBuffer();
  IBuffer* saved = Buffer_Get(full);
  // The tilemap's x, y, width and height as the save holds them.
  const float x = 1234.5f, y = 2345.5f;
  const int32_t w = 3, h = 5;
  uint8_t pattern[16];
  std::memcpy(pattern, &x, 4);
  std::memcpy(pattern + 4, &y, 4);
  std::memcpy(pattern + 8, &w, 4);
  std::memcpy(pattern + 12, &h, 4);
  const uint8_t* at = std::search(saved->m_pData, saved->m_pData + saved->m_Position, pattern, pattern + 16);
  ASSERT_NE(at, saved->m_pData + saved->m_Position);
  // Skipping the two four-byte floats gives the offset of the width; the height follows 4 bytes
  // later.
  const ptrdiff_t sizeAt = at - saved->m_pData + 8;

  // Cut to 32 bits, the products are -2147483648, 1, 0x3FFFFFFF and 0. A check on a wrapped
  // product could take the last three for plausible cell counts.
  const struct {
    int32_t width, height;
  } sizes[] = {{65536, 32768}, {INT32_MAX, INT32_MAX}, {INT32_MAX, 0x40000001}, {0x40000000, 0x40000000}};
  g_Score = 7;
  const CRoom* before = g_RunRoom;
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    // Each size is patched into a fresh copy, which keeps the original intact for the load at the
    // end.
    const int32_t bad = Buffer_Create(saved->m_Position, BUFFER_FIXED, 1);
    std::memcpy(Buffer_Get(bad)->m_pData, saved->m_pData, static_cast<size_t>(saved->m_Position));
    std::memcpy(Buffer_Get(bad)->m_pData + sizeAt, &size.width, 4);
    std::memcpy(Buffer_Get(bad)->m_pData + sizeAt + 4, &size.height, 4);
    ASSERT_TRUE(Game_QueueLoad(bad));
    Game_PerformQueuedLoad();
    EXPECT_EQ(g_Score, 7);
    EXPECT_EQ(g_RunRoom, before);
    EXPECT_EQ(Instance_Find(a->m_id), a);
    Buffer_Free(bad);
  }
  // The save as written still loads.
  ASSERT_TRUE(Game_QueueLoad(full));
  Game_PerformQueuedLoad();
  EXPECT_EQ(g_Score, 42);
}

TEST_F(GameSaveTest, QueueWarningsAndFreedBuffers) {
  CaptureConsole log(&g_ReleaseConsole);
  EXPECT_FALSE(Game_QueueLoad(77));
  EXPECT_NE(log.text.find("WARNING: No buffer available for 77\n"), std::string::npos);
  Game_Load("missing.sav");
  EXPECT_NE(log.text.find("WARNING: Game load failed,  not found\n"), std::string::npos);

  Game_Save("slot.sav");
  EXPECT_TRUE(save.Exists("slot.sav"));
  Game_Load("slot.sav");
  // The first load is still queued, so this second one is dropped with a warning and the first is
  // performed below.
  Game_Load("slot.sav");
  EXPECT_NE(log.text.find("WARNING: Load game being ignored due to load game already queued\n"), std::string::npos);
  g_Score = 1;
  Game_PerformQueuedLoad();
  EXPECT_EQ(g_Score, 42);

  // A buffer freed after queueing does not take the load with it.
  const int32_t index = SaveToNewBuffer();
  ASSERT_TRUE(Game_QueueLoad(index));
  Buffer_Free(index);
  g_Score = 1;
  Game_PerformQueuedLoad();
  EXPECT_EQ(g_Score, 42);
}

TEST_F(GameSaveTest, ASaveThatCannotBeWrittenKeepsTheOldSaveWhole) {
  Game_Save("slot.sav");
  const std::string old = save.ReadFile("slot.sav");
  // The old save must be longer than the 32-byte limit below, or the second write might fit.
  ASSERT_GT(old.size(), 64u);
  // A save written now would hold 7, so the 42 at the end can come only from the old file.
  g_Score = 7;
  CaptureConsole log(&g_ReleaseConsole);
  {
    // The limit lasts only for this block, so the later reads and loads run without it.
    const FileSizeLimit full(32);
    Game_Save("slot.sav");
  }
  EXPECT_EQ(save.ReadFile("slot.sav"), old);
  EXPECT_NE(log.text.find("Error! could not write file '" + save.Text() + "slot.sav' (File too large)"),
            std::string::npos)
      << log.text;
  // The old save still loads.
  Game_Load("slot.sav");
  Game_PerformQueuedLoad();
  EXPECT_EQ(g_Score, 42);
}

TEST_F(GameSaveTest, SavesAndLoadsInLayerModeTellTheDebuggerLink) {
  // Messages left pending by earlier code would otherwise be counted in the list below.
  Debug_Shutdown();
  const bool layerMode = g_LayerMode;
  g_LayerMode = true;
  const int32_t index = SaveToNewBuffer();
  ASSERT_TRUE(Game_QueueLoad(index));
  // The message goes out on queueing, so dropping the load does not lose it. Without the drop,
  // Game_Load below would be ignored because a load was already queued.
  Game_ForgetQueuedLoad();
  Game_Save("tell.sav");
  Game_Load("tell.sav");
  std::vector<std::string> texts;
  for (const DebugMessage& m : Debug_PendingMessages()) {
    EXPECT_EQ(m.type, 2);
    texts.push_back(m.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Save game", "Load game", "Save game", "Load game"}));
  // Nothing for a debug build.
  Debug_Shutdown();
  g_DebugMode = true;
  Game_SaveToBuffer(index);
  EXPECT_TRUE(Debug_PendingMessages().empty());
  g_DebugMode = false;
  g_LayerMode = layerMode;
}

}  // namespace
