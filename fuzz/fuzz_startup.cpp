// A whole game pass on one input: the bytes are written as the game file
// (its container length set to the input's, as the data-file target does),
// then the engine starts as the entry starts it (on the null window and the
// null graphics device, without frame waits), runs a few frames, goes to
// other rooms and shuts down, freeing everything before the next input.
//
// A small compiled game stands behind the code ids 0 to 7 of the data file:
// its events create and destroy instances, change their object, deactivate
// and activate them, and ask for the next room, a room restart or a room by
// index, so that instance records, layers and the room change all run.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/CompiledGame.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Graphics_API/GR_FramePacing.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Requests.h"
#include "Files/Runner/Entry.h"
#include "Files/Runner/GameLoader.h"
#include "Platform/GameData.h"
#include "Linux/Folders.h"
#include "Platform/EngineOptions.h"
#include "Platform/EngineSettings.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr int kEvents = 8;
int s_budget = 0;  // instance-making actions left in this input

struct ProcessExit {};
struct ThrowingExit final : GameDataExit {
  void Exit(int) override { throw ProcessExit{}; }
};

// Code on the global object (its initialisation, the game end) gets it as
// self: only instances act.
bool IsInstance(const CInstance* i) {
  return i && reinterpret_cast<const QBObjectBase*>(i)->m_kind == OBJECT_KIND_INSTANCE;
}

void Act(int slot, CInstance* self, CInstance* other) {
  if (!IsInstance(self) || s_budget <= 0) return;
  if (!IsInstance(other)) other = nullptr;
  --s_budget;
  switch (slot) {
    case 0:
      if (s_budget > 40) Command_InstanceCreate(2, self->m_x + 8, self->m_y);  // a child runs this again
      break;
    case 1:  // past the last room the game would end with an error
      if (Room_Exists(Room_Next(g_RoomIndex))) Command_RoomGotoNext();
      else if (Room_Exists(Room_Previous(g_RoomIndex))) Command_RoomGotoPrevious();
      break;
    case 2: Command_InstanceDestroy(other ? other : self); break;
    case 3: Command_InstanceChange(self, s_budget % 3, true); break;
    case 4:
      for (int32_t i = 0; i < Room_Count(); ++i) {
        const int32_t room = (s_budget + i) % Room_Count();
        if (Room_Exists(room)) {
          Command_RoomGoto(room);
          break;
        }
      }
      break;
    case 5:
      Instance_DeactivateAll(self, true);
      Instance_ActivateAll();
      break;
    case 6: Command_RoomRestart(); break;
    default: Instance_Copy(self, true); break;
  }
}

template <int N>
void Event(CInstance* self, CInstance* other, RValue*, int32_t, RValue**) {
  Act(N, self, other);
}

CompiledCodeId s_ids[kEvents];
char s_names[kEvents][24];
CompiledEventEntry s_events[kEvents + 1];
CompiledGameDescriptor s_descriptor;
StackTraceRecord* s_stackHead = nullptr;

template <int... N>
void FillEvents(std::integer_sequence<int, N...>) {
  ((std::snprintf(s_names[N], sizeof s_names[N], "tsl_Fuzz_%d", N), s_ids[N] = {s_names[N], 100000 + N},
    s_events[N] = {s_names[N], &Event<N>, &s_ids[N]}),
   ...);
}

void Prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  fuzz::UsePrivateDataFolder();
  FillEvents(std::make_integer_sequence<int, kEvents>{});
  s_events[kEvents] = {nullptr, nullptr, nullptr};
}

// Pacing that never sleeps (the vertical-blank wait stays unavailable).
struct NoPacingSleeps : GR_PacingPlatform {
  void Sleep(int64_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Prepare();
  fuzz::SilenceConsoles();
  fuzz::UseNullDevices();
  g_TimingByWait = false;  // no frame waits: the loop runs as fast as it can
  static NoPacingSleeps s_pacing;
  GR_Pacing_SetPlatform(&s_pacing);
  g_GCMultithreadRequested = false;
  g_ErrorDialogsEnabled = false;
  g_ErrorServices = ErrorServices{};
  static ThrowingExit s_exit;  // a load error or an unhandled exception ends the run
  GameData_SetExit(&s_exit);
  Error_ResetEndedFlag();
  g_ErrorSuppress = false;
  g_EngineOptions.NoMainLoop = false;
  g_Running = 0;
  g_ExitCode = 0;
  Run_SetPass(nullptr);
  s_budget = 64;
  s_descriptor = CompiledGameDescriptor{};
  s_descriptor.eventCount = kEvents;
  s_descriptor.events = s_events;
  s_descriptor.stackTraceHead = &s_stackHead;
  CompiledGame_Attach(&s_descriptor);

  std::vector<uint8_t> file(data, data + size);
  if (file.size() >= 8) fuzz::PutU32(file, 4, static_cast<uint32_t>(file.size() - 8));
  const std::string path = fuzz::WriteScratchFile("game.win", file);
  g_EngineOptions.GameFilePath = path;

  try {
    Runner_InstallLoader();
    if (Startup_InitEngine()) {
      Startup_Sequence();
      for (int frame = 0; frame < 6 && g_Running == 1; ++frame) {
        Run_MainLoopIteration();
        if (frame == 2 && Room_Exists(Room_Next(g_RoomIndex))) Command_RoomGotoNext();
      }
    }
  } catch (const ProcessExit&) {
  } catch (const QBTSLException&) {
  }
  try {
    g_Running = 0;
    Run_GameEnd();
  } catch (const ProcessExit&) {
  }
  Run_StopServices();
  Engine_Shutdown();
  Run_ResetGlobals();
  CompiledGame_Detach();
  Folder_SetSaveFolder(nullptr);
  Folder_SetProjectName("");
  g_LayerMode = false;
  FrameTimer_SetFPS(0);
  return 0;
}
