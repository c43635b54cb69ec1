// The remote debugger link: its state, the packet dispatch, the per-frame
// service, pausing, stepping and restarting, the message list and console
// text the status request sends, and the published error text.
#include <malloc.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Code/Error.h"
#include "Files/Code/VMFrame.h"
#include "Files/Debug/Debug_Connection.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Debug_Packet.h"
#include "Platform/Profiler.h"
#include "Files/Room/ViewPorts.h"
#include "Files/IO/IO_Main.h"
#include "Files/Instance/Instance.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Requests.h"
#include "Platform/RunState.h"
#include "Files/Run/Run_MainWindow.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"
#include "Platform/Thread.h"
#include "Platform/Timing.h"

// Keeps a game and its remote debugger in step. Packets from the connection reach
// ProcessDebugPacket, which answers data requests or changes the pause, step and breakpoint state.
// The connection is served from three places: Debug_Update once a frame, the loop in
// Debug_WaitWhilePaused while the game is held, and a helper thread while a modal dialog blocks
// the main thread. They share one DebugLinkState, the run control record and the paused flag. A
// connection can exist before Debug_SetConnected marks it connected, so the two are tested
// separately.
bool g_DebugRestartPending = false;

namespace {
constexpr int32_t kMaxMessages = 4096;
constexpr size_t kConsoleSize = 32768;
bool s_connected = false;
bool s_breakOnError = false;
int64_t s_lastPoll = 0;
Thread* s_thread = nullptr;

// Serves the link while a modal dialog blocks the main thread.
int ThreadProc(Thread* thread) {
  for (;;) {
    DebugConnection_Process();
    thread->termMutex.Lock();
    // The flag is copied under the same lock Debug_StopThread sets it with. It is tested after
    // serving the link, so at least one pass runs, and a stop may wait out one sleep.
    const bool stop = thread->stop;
    thread->termMutex.Unlock();
    if (stop) return 0;
    Thread_Sleep(16);
  }
}
}  // namespace

// Starts are not counted: a second call keeps the running thread, and a single stop ends it.
void Debug_StartThread() {
  CProfiler::SetPaused(true);
  if (s_thread) return;
  g_DebugRunControl.pauseRequested = false;
  s_thread = new Thread();
  if (!s_thread->Start(ThreadProc, nullptr, "Debugger Thread", kThreadPriorityNormal)) {
    // A null pointer means no thread, so after a failed start Debug_StopThread has nothing to wait
    // for.
    delete s_thread;
    s_thread = nullptr;
  }
}

void Debug_StopThread() {
  CProfiler::SetPaused(false);
  if (!s_thread) return;
  s_thread->termMutex.Lock();
  s_thread->stop = true;
  // The lock must be released before waiting, since the thread takes it to read the flag and would
  // otherwise never exit. The object is deleted after the exit because the thread uses its mutex
  // until then.
  s_thread->termMutex.Unlock();
  s_thread->WaitForExit();
  delete s_thread;
  s_thread = nullptr;
}

// The choice is remembered, so the destructor still stops the thread when the debugger disconnects
// while the dialog is open.
DebugDialogScope::DebugDialogScope() : m_started(Debug_IsConnected()) {
  if (m_started) Debug_StartThread();
}
DebugDialogScope::~DebugDialogScope() {
  if (m_started) Debug_StopThread();
}

DebugLinkState& Debug_State() {
  // Built on first use, so callers need no set-up order.
  static DebugLinkState state;
  return state;
}

const std::vector<DebugMessage>& Debug_PendingMessages() { return Debug_State().messages; }

bool Debug_IsConnected() { return s_connected; }
bool Debug_LinkConnected() { return s_connected; }

void Debug_SetConnected(bool on) {
  // The interpreter and the error report reach the link through its calls.
  static const VMDebugger kLinkCalls{&Debug_LinkConnected, &Debug_Update, &Debug_Break, &Debug_WatchpointsUpdate,
                                     &Debug_TakeError};
  // The call table and the console sink are set on both connect and disconnect and stay in place
  // afterwards; the interpreter learns the current state through the table's connected call.
  g_VMDebugger = &kLinkCalls;
  s_connected = on;
  // The consoles hand their lines to the link's console text while connected.
  g_ConsoleDebuggerSink = &Debug_AppendConsoleText;
  g_DebuggerConnected = on;
  if (on) {
    g_DebugConsole->Output("Debugger connected\n");
    g_TimingByWait = false;
  } else {
    g_DebugConsole->Output("Debugger disconnected\n");
    g_TimingByWait = true;
    CProfiler::SetEnabled(false);
  }
}

static void ClearStepOrigin() {
  g_DebugRunControl.stepLine = -1;
  g_DebugRunControl.stepSource = nullptr;
  g_DebugRunControl.stepDepth = 0;
}

void Debug_SetPaused(bool on) {
  CProfiler::SetPaused(on);
  g_DebuggerPaused = on ? 1 : 0;
  // The old step origin is dropped both when pausing and when resuming, so a later step cannot be
  // measured from a stale line.
  ClearStepOrigin();
  if (!on && MainWindow_Exists()) MainWindow_BringToFront();
}

void Debug_SetBreakOnError(bool on) { s_breakOnError = on; }
bool Debug_BreakOnError() { return s_breakOnError; }

void Debug_QueueMessage(int32_t type, const char* format, ...) {
  DebugLinkState& s = Debug_State();
  // A full list drops the new message and keeps the older ones.
  if (int32_t(s.messages.size()) >= kMaxMessages) return;
  if (s.messages.capacity() == 0) s.messages.reserve(64);
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  s.messages.push_back(DebugMessage{type, text});
}

void Debug_AppendConsoleText(const char* text) {
  if (!text) return;
  DebugLinkState& s = Debug_State();
  if (!s.consoleMade) {
    // The full size is reserved once, so appending does not reallocate, and Debug_MemoryInUse can
    // subtract a fixed amount for it.
    s.console.reserve(kConsoleSize);
    s.consoleMade = true;
  }
  // With 32700 bytes held, a text of 66 still fits and one of 67 is dropped. A shorter text after
  // it may still get in.
  if (s.console.size() + std::strlen(text) > kConsoleSize - 2) return;
  s.console += text;
}

uint32_t Debug_MemoryInUse(size_t replySize) {
  // Counts heap blocks in use plus blocks mapped separately, then takes off the link's own buffers
  // so that they do not show up as game memory. A negative result becomes 0.
  const struct mallinfo2 info = mallinfo2();
  int64_t used = int64_t(info.uordblks) + int64_t(info.hblkhd);
  used -= int64_t(DebugConnection_ReceiveSize());
  used -= int64_t(replySize);
  if (Debug_State().consoleMade) used -= int64_t(kConsoleSize);
  return used < 0 ? 0u : uint32_t(used);
}

// ---------------------------------------------------------------------------
// Pausing, stepping and waiting.

// While paused, a press of the left mouse button picks the first live
// instance of the room under the mouse.
static void PickInstanceUnderMouse() {
  static bool s_down = false;
  const bool down = IO_MouseCheckButton(1, 0);
  // Reacts to a change of the button, so holding it down picks once.
  if (down == s_down) return;
  s_down = down;
  if (!down) return;
  DebugLinkState& s = Debug_State();
  // Cleared before the search, so a click on an empty spot reports -1. The first hit in list order
  // wins; depth is not compared.
  s.pickedInstance = -1;
  if (!g_RunRoom) return;
  int x = 0, y = 0;
  View_WindowToRoomPos(IO_GetWindowMouseX(0), IO_GetWindowMouseY(0), &x, &y);
  for (CInstance* i = g_RunRoom->m_Active.first; i; i = i->m_pNext) {
    if (i->m_instFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) continue;
    if (i->CollisionPoint(float(x), float(y), true)) {
      s.pickedInstance = i->m_id;
      return;
    }
  }
}

bool Debug_WaitWhilePaused() {
  g_DebugRunControl.pauseRequested = false;
  g_DebuggerPaused = 1;
  // Remembers a close request that was already there, so that just a new one ends the wait.
  const uint8_t closedBefore = g_WindowClosed;
  while (g_DebuggerPaused) {
    PickInstanceUnderMouse();
    s_lastPoll = Timing_Now();
    g_DebugRunControl.lastUpdate = s_lastPoll;
    Win32_ProcessMessages();
    if (!DebugConnection_Exists()) {
      // Nobody is left to resume the game.
      g_DebuggerPaused = 0;
      break;
    }
    DebugConnection_Process();
    // A step also clears the paused flag, so it is tested first; otherwise the loop would end and
    // report a plain resume.
    if (g_DebugRunControl.stepMode >= 0) return true;
    // The pump met the request to quit the program.
    if (g_WindowClosed && !closedBefore) break;
    if (g_DebuggerPaused) Timing_Sleep(2000);
  }
  return false;
}

// Publishes the text just for the length of the wait and clears it after, so later requests do not
// see an old error. The separate flag keeps an empty text distinguishable from no error.
bool Debug_TakeError(const char* framedText) {
  if (!s_connected || !DebugConnection_Exists()) return false;
  DebugLinkState& s = Debug_State();
  s.publishedError = framedText ? framedText : "";
  s.hasPublishedError = true;
  Debug_WaitWhilePaused();
  s.publishedError.clear();
  s.hasPublishedError = false;
  return true;
}

// The step command: where the step begins, and its kind.
static void StartStep(int32_t kind) {
  ClearStepOrigin();
  if (const VMFrame* f = g_VMCurrentFrame) {
    int32_t line = -1;
    // Takes the last row at or before the current offset; rows must ascend and end with a negative
    // offset. With rows at 0, 12 and 40, offset 20 uses the row at 12.
    if (const auto* row = static_cast<const VMLineEntry*>(f->lineTable))
      for (; row->offset >= 0 && row->offset <= f->currentOffset; ++row) line = row->line;
    int32_t depth = 0;
    // Sums callDepth + 1 over the frame chain: two frames with depths 2 and 0 give 4.
    for (const VMFrame* p = f; p; p = p->parent) depth += p->callDepth + 1;
    g_DebugRunControl.stepLine = line;
    g_DebugRunControl.stepSource = f->sourceText;
    g_DebugRunControl.stepDepth = depth;
  }
  g_DebugRunControl.stepMode = kind;
  // Cleared directly, because Debug_SetPaused would wipe the step origin just stored.
  g_DebuggerPaused = 0;
}

static void Restart() {
  // While this is set, Debug_Update puts no break words back; Debug_ReinstallBreakpoints lifts it
  // after the restart.
  Debug_State().breakpointsSuspended = true;
  Debug_SnapshotWatchpoints();
  g_DebugRestartPending = true;
  Command_GameRestart();
  // A held game must be released, or the main loop could not get to the restart.
  if (g_DebuggerPaused) Debug_SetPaused(false);
}

void Debug_ReinstallBreakpoints() {
  g_DebugRestartPending = false;
  if (!DebugConnection_Exists()) return;
  DebugLinkState& s = Debug_State();
  if (!s.breakpointsSuspended) return;
  s.breakpointsSuspended = false;
  Debug_WatchpointsUpdate();
}

// ---------------------------------------------------------------------------
// Packets.

void ProcessDebugPacket(const uint8_t* packet, int32_t length, std::vector<uint8_t>* reply) {
  reply->clear();
  // Twelve bytes of header and four of command are the least a packet can hold; a shorter one gets
  // no reply.
  if (!packet || length < 16) return;
  DebugReader r(packet, length);
  r.Skip(12);
  const int32_t command = r.S32();
  DebugWriter w(reply);
  auto header = [&](bool withCommand) {
    w.U32(DEBUG_TAG);
    w.U32(0);
    if (withCommand) w.U32(uint32_t(command));
  };
  // The size at byte 4 is written last and covers the header too: command 15 replies with four
  // words, so it holds 16.
  auto finish = [&]() { w.Patch(4, uint32_t(w.Size())); };
  switch (command) {
    case 1: case 7: case 8: case 10: case 11: case 12: case 13: case 16: case 17: case 18:
      header(true);
      Debug_ReadCommand(command, w, r, packet);
      finish();
      return;
    // A batch of reads in one reply, each led by its command number. Reading stops when the packet
    // runs short, and the count is then patched to the requests handled: a count of 3 with data
    // for two becomes 2. A negative count becomes 0.
    case 19: {
      header(true);
      const int32_t count = r.S32();
      const size_t countAt = w.Placeholder();
      int32_t done = 0;
      for (int32_t i = 0; i < count && !r.Short(); ++i) {
        const int32_t request = r.S32();
        if (r.Short()) break;
        w.U32(uint32_t(request));
        Debug_ReadCommand(request, w, r, packet);
        ++done;
      }
      w.Patch(countAt, uint32_t(count < 0 ? 0 : (r.Short() ? done : count)));
      finish();
      return;
    }
    case 2:
      header(true);
      Debug_SendGameData(w);
      finish();
      return;
    case 3:
      CProfiler::SetPaused(true);
      g_DebuggerPaused = 1;
      ClearStepOrigin();
      return;
    case 4:
      Debug_SetPaused(false);
      return;
    case 6:
      StartStep(r.S32());
      return;
    case 9:
      Debug_SetBreakpoints(r);
      return;
    case 14:
      Restart();
      return;
    case 15:
      header(true);
      w.U32(uint32_t(Debug_State().pickedInstance));
      finish();
      return;
    case 20:
      // Just noted here; Debug_Update closes the connection once the debugger is no longer marked
      // connected.
      Debug_State().quitRequested = true;
      g_DebugConsole->Output("Got Debugger quit command\n");
      return;
    case 21:
      // This reply leaves out the command word, so its data starts at byte 8.
      header(false);
      Debug_SendQBDebug(w);
      finish();
      g_ReleaseConsole->Output("Debug_SendQBDebug: packet size %d\n", int32_t(w.Size()));
      return;
    default:
      g_DebugConsole->Output("ProcessDebugPacket called with unknown command %d\n", command);
      return;
  }
}

// ---------------------------------------------------------------------------
// The per-frame service.

static void SampleFrameRate() {
  DebugLinkState& s = Debug_State();
  // One mode keeps up to 128 single samples, the other a running sum and count from which an
  // average can be formed.
  if (g_LayerMode) {
    if (s.fpsSamples.size() < 128) s.fpsSamples.push_back(g_FpsReal);
  } else {
    s.fpsSum += g_FpsReal;
    ++s.fpsCount;
  }
}

void Debug_InitRemoteInterface() { DebugConnection_Open(); }

void Debug_Update() {
  if (!DebugConnection_Exists()) return;
  s_lastPoll = Timing_Now();
  g_DebugRunControl.lastUpdate = s_lastPoll;
  Debug_SnapshotWatchpoints();
  DebugConnection_Process();
  // Tested again because processing packets may have dropped the connection.
  if (DebugConnection_Exists() && !Debug_State().breakpointsSuspended) Debug_WatchpointsUpdate();
  if (!g_DebuggerPaused) {
    SampleFrameRate();
  } else {
    PickInstanceUnderMouse();
    if (!g_DebuggerPaused) SampleFrameRate();
  }
  if (!s_connected && Debug_State().quitRequested) {
    g_DebugConsole->Output("Killing debug server\n");
    DebugConnection_Close();
    Debug_State().quitRequested = false;
  }
}

void Debug_Shutdown() {
  DebugConnection_Close();
  Debug_ClearWatchpoints();
  // Resets the flags by hand when the link is still marked connected, without the log line of
  // Debug_SetConnected.
  if (s_connected) {
    s_connected = false;
    g_DebuggerConnected = false;
    g_TimingByWait = true;
  }
  // Replacing the whole state also clears the console-made flag, so the next console text reserves
  // its buffer anew.
  Debug_State() = DebugLinkState{};
  g_DebugRunControl = DebugRunControl{};
  g_DebugRestartPending = false;
  g_DebuggerPaused = 0;
  s_breakOnError = false;
}
