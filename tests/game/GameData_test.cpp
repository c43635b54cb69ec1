// The game's data file as the build makes it: loaded through both passes and
// started into its room, then checked against what the game's code fixes
// (object indices, names, parents and events bound to the compiled event
// table's positions; Room1 with its layers, instances, view and camera; the
// sprites, fonts and sounds by index), and drawn for a few frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Error.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Room/ViewPorts.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Entry.h"
#include "Files/Runner/GameLoader.h"
#include "Platform/GameData.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_State.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/DEVadaVE/AL.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Linux/Folders.h"
#include "Platform/EngineOptions.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"
#include "support/CaptureConsole.h"
#include "support/DeviceSkip.h"

namespace {

struct ProcessExit {
  int code;
};

// Throws in place of the process exit after a load error.
struct ThrowingExit final : GameDataExit {
  void Exit(int code) override { throw ProcessExit{code}; }
};
ThrowingExit s_throwingExit;

// The compiled event table, in order: position i is code entry i.
struct ObjectTable {
  int index;
  const char* name;
  int parent;
  std::vector<const char*> events;
};

const std::vector<ObjectTable>& Objects() {
  static const std::vector<ObjectTable> kObjects = {
      {0, "obj_textdisplay", -1, {"Create_0", "Step_2", "Draw_0", "PreCreate_0"}},
      {1, "obj_line", -1,
       {"Create_0", "Step_0", "Other_74", "Draw_0", "Draw_64", "KeyPress_112", "KeyPress_27", "KeyPress_113",
        "PreCreate_0"}},
      {2, "obj_sellstock", 11, {"Step_2", "Draw_0", "PreCreate_0"}},
      {3, "obj_mute", -1, {"Create_0", "Step_0", "Step_2", "Mouse_4", "Draw_0", "PreCreate_0"}},
      {4, "obj_upgradebutton", 11, {"Create_0", "Step_0", "Step_2", "Mouse_4", "Draw_0", "PreCreate_0"}},
      {5, "obj_marketexperiment", 11, {"Create_0", "Step_0", "Step_2", "Mouse_4", "Draw_0", "PreCreate_0"}},
      {6, "obj_overtime", 11, {"Step_0", "Step_2", "Mouse_4", "Draw_0", "PreCreate_0"}},
      {7, "obj_sacrifice", 11, {"Create_0", "Step_0", "Step_2", "Mouse_4", "Draw_0", "PreCreate_0"}},
      {8, "obj_sticker", -1, {"Create_0", "Step_0", "PreCreate_0"}},
      {9, "obj_hireworkers", 11, {"Step_0", "Step_2", "Mouse_4", "Draw_0", "PreCreate_0"}},
      {10, "obj_buystock", 11, {"Step_2", "Draw_0", "PreCreate_0"}},
      {11, "obj_button", -1, {"Create_0", "Step_2", "PreCreate_0"}},
  };
  return kObjects;
}

std::pair<int, int> TypeOf(const std::string& event) {
  const struct {
    const char* name;
    int type, subtype;
  } kEvents[] = {{"Create_0", 0, 0},      {"PreCreate_0", 14, 0},  {"Step_0", 3, 0},       {"Step_2", 3, 2},
                 {"Draw_0", 8, 0},        {"Draw_64", 8, 64},      {"Mouse_4", 6, 4},      {"Other_74", 7, 74},
                 {"KeyPress_27", 9, 27},  {"KeyPress_112", 9, 112}, {"KeyPress_113", 9, 113}};
  for (const auto& e : kEvents)
    if (event == e.name) return {e.type, e.subtype};
  ADD_FAILURE() << "unknown event " << event;
  return {-1, -1};
}

class GameDataFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::ifstream f(TESSARO_GAME_DATA, std::ios::binary);
    s_bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

  void SetUp() override {
    ASSERT_GT(s_bytes.size(), 8u) << "no data file at " << TESSARO_GAME_DATA;
    GameData_SetExit(&s_throwingExit);
    g_ErrorServices = ErrorServices{};
    g_ErrorDialogsEnabled = false;
    Error_ResetEndedFlag();
    g_EngineOptions.NoMainLoop = false;
    g_Running = 0;
    g_EngineOptions.GameFilePath = TESSARO_GAME_DATA;
    Runner_InstallLoader();
    ASSERT_TRUE(Startup_InitEngine());
    Startup_Sequence();
    m_started = true;
    ASSERT_FALSE(g_GameData.failed) << g_GameData.failure;
    ASSERT_NE(g_RunRoom, nullptr);
  }

  void TearDown() override {
    if (m_started) {
      g_Running = 0;
      Run_GameEnd();
      Run_StopServices();
      Engine_Shutdown();
      Run_ResetGlobals();
    }
    g_EngineOptions.GameFilePath.clear();
    Folder_SetSaveFolder(nullptr);
    Folder_SetProjectName("");
    g_LayerMode = false;
    FrameTimer_SetFPS(0);
  }

  static std::vector<uint8_t> s_bytes;
  bool m_started = false;
  CaptureConsole m_loader{&g_LoaderConsole};
  CaptureConsole m_release{&g_ReleaseConsole};
  CaptureConsole m_debug{&g_DebugConsole};
};

std::vector<uint8_t> GameDataFile::s_bytes;

TEST_F(GameDataFile, ObjectsHaveTheirIndicesNamesParentsAndEventsBoundInTableOrder) {
  ASSERT_TRUE(g_LayerMode);
  int position = 1;  // 0 is the room's creation code
  for (const ObjectTable& o : Objects()) {
    SCOPED_TRACE(o.name);
    ASSERT_TRUE(Object_Exists(o.index));
    EXPECT_STREQ(Object_Name(o.index), o.name);
    CObject* object = Object_Get(o.index);
    EXPECT_EQ(object->m_parentIndex, o.parent);
    for (const char* e : o.events) {
      const auto [type, subtype] = TypeOf(e);
      CEvent* event = object->GetOwnEvent(type, subtype);
      ASSERT_NE(event, nullptr) << e;
      EXPECT_EQ(event->m_codeId, position) << e;
      ASSERT_NE(event->m_code, nullptr) << e;
      EXPECT_EQ(event->m_code->m_index, position) << e;
      EXPECT_EQ(std::string(event->m_code->m_name), std::string("tsl_Object_") + o.name + "_" + e);
      ++position;
    }
  }
  EXPECT_EQ(position, 60);
  ASSERT_NE(g_RunRoom->m_creationCode, nullptr);
  EXPECT_EQ(g_RunRoom->m_creationCode->m_index, 0);
  EXPECT_STREQ(g_RunRoom->m_creationCode->m_name, "tsl_Room_Room1_Create");
  EXPECT_EQ(Object_FindByName("obj_button"), 11);
  // The buttons inherit the camera anchoring's create event where they have none.
  EXPECT_EQ(Object_Get(10)->GetEvent(0, 0)->m_codeId, 57);
  EXPECT_EQ(Object_Get(6)->GetEvent(0, 0)->m_codeId, 57);
}

TEST_F(GameDataFile, Room1HasItsLayersInstancesViewAndCamera) {
  CRoom* room = g_RunRoom;
  EXPECT_STREQ(room->m_pName, "Room1");
  EXPECT_EQ(g_RoomIndex, 0);
  EXPECT_EQ(room->m_speed, 60);
  ASSERT_TRUE(room->m_viewsEnabled);
  RoomView* view = room->m_views[0];
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->visible);
  EXPECT_EQ(view->portW, 640);
  EXPECT_EQ(view->portH, 360);
  CCamera* camera = g_CameraManager.GetCamera(view->cameraId);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->GetViewWidth(), 640.0f);
  EXPECT_EQ(camera->GetViewHeight(), 360.0f);

  CLayer* instances = Layer_FindByName(room, "Instances");
  CLayer* stickers = Layer_FindByName(room, "Stickers");
  ASSERT_NE(instances, nullptr);
  ASSERT_NE(stickers, nullptr);
  // Stickers sit behind the line and the buttons.
  EXPECT_GT(stickers->m_depth, instances->m_depth);
  EXPECT_EQ(stickers->m_elementsHead, nullptr);

  // The controller, BUY, SELL, hiring, overtime, the upgrade button and the
  // sound toggle; the market experiment and sacrifice buttons come later.
  std::vector<int> counts(12, 0);
  for (CLayerElementBase* e = instances->m_elementsHead; e; e = e->m_next) {
    ASSERT_EQ(e->m_kind, static_cast<uint32_t>(LAYER_ELEMENT_INSTANCE));
    CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_instance;
    ASSERT_NE(inst, nullptr);
    ++counts.at(static_cast<size_t>(inst->m_objectIndex));
    if (inst->m_objectIndex != 1) {
      // Every button's box lies inside the 640 x 360 view.
      EXPECT_GE(inst->m_x, 16.0f);
      EXPECT_LE(inst->m_x, 624.0f);
      EXPECT_GE(inst->m_y, 16.0f);
      EXPECT_LE(inst->m_y, 344.0f);
    }
  }
  EXPECT_EQ(counts, (std::vector<int>{0, 1, 1, 1, 1, 0, 1, 0, 0, 1, 1, 0}));
  EXPECT_EQ(room->m_Active.count, 7);
}

TEST_F(GameDataFile, SpritesFontsAndSoundsStandAtTheirIndices) {
  ASSERT_EQ(Sprite_Count(), 15);
  const struct {
    int index, width, height;
  } kSized[] = {{0, 128, 62}, {1, 144, 104}, {14, 64, 34}, {10, 32, 32}};
  for (const auto& s : kSized) {
    CSprite* sprite = Sprite_Data(s.index);
    ASSERT_NE(sprite, nullptr) << s.index;
    EXPECT_EQ(sprite->m_width, s.width) << s.index;
    EXPECT_EQ(sprite->m_height, s.height) << s.index;
  }
  // The stickers are centred 64 x 64 pictures.
  for (int i : {2, 3, 5, 7, 8, 11, 13}) {
    CSprite* sprite = Sprite_Data(i);
    ASSERT_NE(sprite, nullptr) << i;
    EXPECT_EQ(sprite->m_width, 64) << i;
    EXPECT_EQ(sprite->m_xOrigin, 32) << i;
    EXPECT_EQ(sprite->m_yOrigin, 32) << i;
  }
  // The interface panel and the mascot hang from the GUI's bottom-left corner.
  for (int i : {4, 6}) EXPECT_EQ(Sprite_Data(i)->m_yOrigin, Sprite_Data(i)->m_height) << i;
  // The sound toggle is clicked through its picture's mask.
  EXPECT_TRUE(Sprite_Data(10)->m_precise);

  for (int i = 0; i < 3; ++i) {
    CFontTQ* font = Font_Data(i);
    ASSERT_NE(font, nullptr) << i;
    for (uint32_t c = 32; c < 127; ++c) EXPECT_NE(font->GetGlyph(c), nullptr) << i << " " << c;
  }
  EXPECT_LT(Font_Data(1)->GetLineHeight(), Font_Data(0)->GetLineHeight());
  EXPECT_LT(Font_Data(0)->GetLineHeight(), Font_Data(2)->GetLineHeight());
  EXPECT_LE(Font_Data(1)->GetLineHeight(), 15);  // the upgrade names are spaced 15 apart

  const char* kSounds[] = {"mus_stage0_loop", "mus_stage2_loop",  "snd_final_sacrifice", "mus_stage2_intro",
                           "mus_stage0_intro", "snd_click",       "mus_stage1_loop",     "mus_stage1_intro"};
  for (int i = 0; i < 8; ++i) {
    ASSERT_NE(Audio_GetSound(i), nullptr) << i;
    EXPECT_STREQ(Audio_GetName(i), kSounds[i]);
  }
  EXPECT_EQ(Audio_GetSound(8), nullptr);
}

// The samples of a sound stored as WAV.
std::vector<int16_t> WavSamples(const CAudioSound* sound) {
  uint32_t length = 0;
  std::memcpy(&length, sound->waveData, 4);
  const uint8_t* wav = sound->waveData + 4;
  for (uint32_t at = 12; at + 8 <= length;) {
    uint32_t size = 0;
    std::memcpy(&size, wav + at + 4, 4);
    if (std::memcmp(wav + at, "data", 4) == 0 && at + 8 + size <= length) {
      std::vector<int16_t> out(size / 2);
      std::memcpy(out.data(), wav + at + 8, out.size() * 2);
      return out;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

TEST_F(GameDataFile, MusicLoopsJoinWithoutAStepAndIntrosDecode) {
  // Each loop's step from its last sample back to its first is no larger than
  // the steps inside it: the loop point makes no click.
  for (int i : {0, 1, 2, 6}) {
    const CAudioSound* sound = Audio_GetSound(i);
    ASSERT_NE(sound, nullptr);
    ASSERT_FALSE(sound->IsOgg()) << i;
    const std::vector<int16_t> s = WavSamples(sound);
    ASSERT_GT(s.size(), 32000u) << i;  // at least a second
    int inside = 0;
    for (size_t n = 1; n < s.size(); ++n) inside = std::max(inside, std::abs(s[n] - s[n - 1]));
    EXPECT_LE(std::abs(s.front() - s.back()), inside) << Audio_GetName(i);
    EXPECT_GT(inside, 0) << Audio_GetName(i);
  }
  // The click is short and starts and ends in silence.
  const std::vector<int16_t> click = WavSamples(Audio_GetSound(5));
  ASSERT_FALSE(click.empty());
  EXPECT_LT(click.size(), 32000u / 5);
  EXPECT_EQ(click.front(), 0);
  EXPECT_LE(std::abs(click.back()), 64);
  // The intros are Ogg Vorbis played by the stream player (when oggenc built
  // them): a voice of each gets its first decoded buffers on its source.
  for (int i : {3, 4, 7}) {
    const CAudioSound* sound = Audio_GetSound(i);
    if (!sound->IsOgg()) continue;
    if (!Audio_IsRunning()) SKIP_WITHOUT_DEVICE() << "no audio system here";
    EXPECT_FALSE(sound->streamed) << Audio_GetName(i);  // from the data file's own bytes
    ASSERT_NE(sound->compressedData, nullptr) << Audio_GetName(i);
    EXPECT_GT(Audio_SoundLength(i), 1.0) << Audio_GetName(i);
    const int32_t voice = Audio_PlaySound(i, 1.0, 0);
    ASSERT_GT(voice, 400000) << Audio_GetName(i);
    int32_t queued = 0;
    for (int n = 0; n < 3000 && queued == 0; ++n) {
      alGetSourcei(Audio_VoiceSource(Audio_FindVoice(voice)), AL_BUFFERS_QUEUED, &queued);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(queued, 0) << Audio_GetName(i);
    EXPECT_TRUE(Audio_IsPlaying(voice)) << Audio_GetName(i);
    Audio_StopSound(voice);
  }
}

TEST_F(GameDataFile, TheRoomIsDrawnOnItsChartPaper) {
  for (int i = 0; i < 3 && g_Running == 1; ++i) Run_MainLoopIteration();
  ASSERT_EQ(g_Running, 1);
  if (!g_GR.device || g_GR.device->IsNull()) SKIP_WITHOUT_DEVICE() << "no OpenGL device here: nothing is drawn";
  int w = 0, h = 0;
  uint8_t* pixels = GR_ReadPixels(640, 360, 0, 0, &w, &h);
  ASSERT_NE(pixels, nullptr);
  auto at = [&](int x, int y) {
    const uint8_t* p = pixels + (static_cast<size_t>(y) * w + x) * 4;
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  };
  // Until the game's events draw over it, the view shows the tiled paper from
  // the room's origin: paper, a minor line every 16 pixels, a major one every 64.
  EXPECT_EQ(at(8, 8), 0xF4F1E8u);
  EXPECT_EQ(at(16, 8), 0xDCE4ECu);
  EXPECT_EQ(at(64, 8), 0xBCCADBu);
  EXPECT_EQ(at(600, 300), at(600 - 64, 300 - 64));
  MEM_FREE(pixels);
}

// The window may be resized (or go full screen) to any shape: the game keeps
// its 16:9 picture whole, centred between bars, so the round sound button
// stays round, and a click lands where the picture shows it.
TEST_F(GameDataFile, AResizedWindowKeepsTheGamesAspect) {
  for (int i = 0; i < 3 && g_Running == 1; ++i) Run_MainLoopIteration();
  ASSERT_EQ(g_Running, 1);
  EXPECT_TRUE(g_GR.keepAspectRatio);
  CInstance* mute = nullptr;
  for (CInstance* i = g_RunRoom->m_Active.first; i; i = i->m_pNext)
    if (i->m_objectIndex == 3) mute = i;
  ASSERT_NE(mute, nullptr);
  const int savedW = g_GR.currentWidth, savedH = g_GR.currentHeight;
  const int savedBW = g_GR.backBufferWidth, savedBH = g_GR.backBufferHeight;
  const struct {
    int w, h, left, top, right, bottom;
  } kWindows[] = {{800, 800, 0, 175, 800, 625}, {1920, 600, 426, 0, 1492, 600}, {1280, 720, 0, 0, 1280, 720},
                  {640, 360, 0, 0, 640, 360}};
  for (const auto& k : kWindows) {
    SCOPED_TRACE(std::to_string(k.w) + " x " + std::to_string(k.h));
    g_GR.currentWidth = g_GR.backBufferWidth = k.w;
    g_GR.currentHeight = g_GR.backBufferHeight = k.h;
    int left = 0, top = 0, right = 0, bottom = 0;
    GR_GetAppSurfaceRect(&left, &top, &right, &bottom);
    EXPECT_EQ(left, k.left);
    EXPECT_EQ(top, k.top);
    EXPECT_EQ(right, k.right);
    EXPECT_EQ(bottom, k.bottom);
    // One scale both ways.
    EXPECT_NEAR(double(right - left) / 640.0, double(bottom - top) / 360.0, 1.0 / 360.0);
    // The sound button's centre, where the window shows it, is the button's place in the room.
    const double scale = double(bottom - top) / 360.0;
    int rx = 0, ry = 0;
    View_WindowToRoomPos(left + int(618 * scale), top + int(338 * scale), &rx, &ry);
    EXPECT_NEAR(rx, mute->m_x, 2.0);
    EXPECT_NEAR(ry, mute->m_y, 2.0);
  }
  g_GR.currentWidth = savedW, g_GR.currentHeight = savedH;
  g_GR.backBufferWidth = savedBW, g_GR.backBufferHeight = savedBH;
}

}  // namespace
