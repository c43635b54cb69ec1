// One turn of the main loop: the wait that keeps frames at the game's pace,
// one frame step between the begin and the end of a frame on the device, and
// the room change, game end or restart the frame asked for.
#include "Files/Code/Error.h"
#include "Files/Code/RefString.h"
#include "Files/Debug/DebugOverlay_VirtualKeys.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Platform/Profiler.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_FramePacing.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Main.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Services.h"
#include "Platform/RunState.h"
#include "Files/Sound/Sound_Main.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"


namespace {

struct LoopTimes {
  int64_t lastFrameStart = 0;
  int64_t secondStart = 0;
  int32_t framesThisSecond = 0;
};
LoopTimes s_times;

int IterateFrame();

// Steps 3-12 of the iteration between the profiler's frame marks; returns the
// rate to report.
int Iterate() {
  CProfiler::BeginFrame();
  const int rate = IterateFrame();
  CProfiler::EndFrame();
  return rate;
}

int IterateFrame() {
  TempString_Reset();
  MemoryManager_NextFrame();

  int64_t now = Timing_Now();
  if (now < s_times.lastFrameStart) s_times.lastFrameStart = now;

  int32_t rate = 60;
  bool rateKnown = true;
  if (g_LayerMode) {
    FrameTimer_Update();
    if (g_FrameTimer.targetFps > 0) rate = static_cast<int32_t>(g_FrameTimer.targetFps);
    else rateKnown = false;
  } else if (g_RunRoom) {
    if (g_RunRoom->m_speed < 1) g_RunRoom->m_speed = 1;
    rate = g_RunRoom->m_speed;
  }
  if (rate < 1) rate = 1;
  g_Pacing.targetFrameRate = rate;

  const int64_t elapsed = now - s_times.lastFrameStart;
  int64_t wait = (g_LayerMode && g_FrameTimer.targetFps <= 0) ? 0 : Run_FrameWait(rate, elapsed);

  if (g_TimingByWait) {
    // Presenting on vertical syncs replaces the sleep only while the device's
    // own vertical-blank wait paces the frames: not under the sleep timing
    // method, and not once that wait has reverted to sleep-based timing.
    if (!g_Pacing.timingMethodSleep && !g_Pacing.vblankReverted) {
      g_Pacing.vsyncsPerFrame = g_GR.vsyncEnabled ? 1 : 0;
      if (rateKnown) {
        const int32_t n = Run_SyncsForRate(static_cast<int32_t>(g_Pacing.refreshRate + 0.5f), rate);
        if (n > 0) {
          wait = 0;
          if (n > g_Pacing.vsyncsPerFrame) g_Pacing.vsyncsPerFrame = n;
        }
      }
    }
    if (g_ProfilerActive) CProfiler::Enter(PROFILE_ENGINE, PROF_RoomSpeedSync);
    Timing_Wait(wait);
    if (g_ProfilerActive) CProfiler::Exit();
  }

  if (g_Running == 0) return 60;

  now = Timing_Now();
  s_times.lastFrameStart = now;
  if (now < s_times.secondStart) s_times.secondStart = now;
  if (now / 1000000 > s_times.secondStart / 1000000) {
    g_Fps = s_times.framesThisSecond;
    s_times.secondStart = now;
    s_times.framesThisSecond = 0;
  }
  s_times.framesThisSecond++;

  Sound_Tick();

  if (!g_DebuggerPaused) {
    // A window change waits here: the stored size is re-applied while the
    // countdown runs, and at 1 the frame start resizes the swap chain.
    GR_D3D_RunWindowCountdown();
    const bool device = g_GR.device != nullptr;
    if (device) GR_BeginScene();
    const bool profiled = g_ProfilerActive;
    if (profiled) CProfiler::BeginStep();
    Run_FrameStep();
    if (profiled) CProfiler::EndStep();
    DebugOverlay_DrawVirtualKeys();
    if (device) GR_EndFrame(g_NewRoom < 0 && g_DrawEventEnabled);

    if (g_RunServices.gameLaunchRequested && g_RunServices.gameLaunchRequested()) g_NewRoom = NEW_ROOM_QUIT;

    const int32_t request = g_NewRoom;
    if (request == NEW_ROOM_END_GAME || request == NEW_ROOM_QUIT) {
      g_Running = 0;
      return 60;
    }
    if (request == NEW_ROOM_RESTART) {
      Run_GameEnd();
      Gamepad_PostDiscovered();
      Run_StartGame();
      Debug_ReinstallBreakpoints();
    } else if (request >= 0) {
      Room_Goto(request);
    } else if (request != NEW_ROOM_NONE) {
      // No other code is defined (saved games load through the queued load):
      // an unknown request is dropped rather than entering a room that is none.
      g_NewRoom = NEW_ROOM_NONE;
    }
  }

  Debug_Update();
  g_FrameCounter++;
  // The first frame has the renderer build the code of its draws, which
  // leaves freed working memory behind: it goes back to the system, as
  // what loading freed did.
  if (g_FrameCounter == 1) MemoryManager_ReturnFreed();
  int64_t work = Timing_Now() - s_times.lastFrameStart;
  if (g_ProfilerActive) work -= int64_t(g_ProfilerLastOverhead);
  // With a device the overlay measures it from the frame's "Total" bar.
  if (!g_GR.device) g_FpsReal = work > 0 ? static_cast<float>(1000000.0 / static_cast<double>(work)) : 0.0f;
  return g_LayerMode ? static_cast<int>(FrameTimer_GetFPS()) : rate;
}

}  // namespace

void Run_MainLoop_StartTiming(int64_t now) {
  s_times.lastFrameStart = now;
  s_times.secondStart = now;
  s_times.framesThisSecond = 0;
  g_Fps = 0;
}

int Run_MainLoopIteration() { return Run_Pass()->MainLoopIteration(); }

int RunPass::MainLoopIteration() {
  try {
    return Iterate();
  } catch (const QBTSLException& e) {
    VM_ReportUnhandledException(e.m_value);
  }
}

void Run_EndGame() { g_Running = 0; }
