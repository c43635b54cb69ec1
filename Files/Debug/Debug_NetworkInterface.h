// The remote debugger link as the engine sees it: its start-up hook, its
// per-frame service, the messages queued for it, the restart it may be
// carrying out, and the break-on-error switch.
#pragma once

#include <cstdint>

// A restart ordered through the debugger link is under way.
extern bool g_DebugRestartPending;

// The start-up hook (it opens no connection), the watchpoint table emptied,
// and the per-frame service.
void Debug_InitRemoteInterface();
void Debug_ClearWatchpoints();
void Debug_Update();
// Appends a printf-style message of a type (1: debug output; 2: "Game
// restarted") to the outgoing message list.
void Debug_QueueMessage(int32_t type, const char* format, ...) __attribute__((format(printf, 2, 3)));
// "BreakOnError": ask an attached debugger to stop before the error dialog opens.
void Debug_SetBreakOnError(bool on);
// A connected debugger takes a framed error text in place of the error dialog
// (true); false when none is connected.
bool Debug_TakeError(const char* framedText);

// What the interpreter reads of the debugger: whether one is connected (the
// interpreter then runs its checked loop) and its run control, which the
// checked loop consults before every instruction.
struct DebugRunControl {
  bool polling = false;         // count instructions; run the update when 500 ms passed since the last
  bool pauseRequested = false;  // the next instruction runs as a break
  int32_t stepMode = -1;        // 0 step into, 1 step over, 2 step out; -1 none
  int32_t stepLine = -1;        // where the step began: line, source text (by identity), total call depth
  const char* stepSource = nullptr;
  int32_t stepDepth = 0;
  int64_t lastUpdate = 0;       // Timing_Now() of the debugger's last update
};
extern DebugRunControl g_DebugRunControl;
bool Debug_LinkConnected();
