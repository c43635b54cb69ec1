// The debugger as the interpreter and the error report see it: the run
// control the checked loop consults before every instruction, the calls it
// makes into the debugger, and the string constants of code the debugger
// sent. The debugger link installs its calls when a debugger first connects;
// until then the interpreter runs as with no debugger attached.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VMFrame;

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

struct VMDebugger {
  // Whether a debugger is connected (the interpreter then runs its checked loop).
  bool (*connected)();
  // The polling update.
  void (*update)();
  // The checked loop met a break at a byte offset of the frame's code: the
  // word to run now at that offset.
  uint32_t (*atBreak)(VMFrame* frame, int32_t offset, uint32_t wordThere);
  // After the instruction of a break ran.
  void (*afterBreak)();
  // The debugger takes a framed error text in place of the error dialog
  // (true), or none is connected (false).
  bool (*takeError)(const char* framedText);
};
// The debugger's calls, or null while none was ever connected.
extern const VMDebugger* g_VMDebugger;
inline bool VM_DebuggerConnected() { return g_VMDebugger && g_VMDebugger->connected(); }

// The string constants of the code the debugger sent and that is running
// now (null when there is none), and constant `index` of them or null.
extern const std::vector<std::string>* g_VMSentStrings;
const char* VM_SentString(int32_t index);
