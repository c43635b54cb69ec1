// The remote debugger link as the engine sees it: its start-up hook, its
// per-frame service, the messages and console text queued for it, the pause,
// step and restart state it holds, the breakpoints it patches into bytecode,
// and the packet entry point that answers a debugger's requests.
//
// The link never listens on a network port: with "-debugger [host:]port" the
// engine connects out to a debugger waiting there (loopback when no host is
// named) and then plays the server side of the engine handshake over that
// connection. Without the switch no connection exists and Debug_Update
// returns at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/CodeLineTable.h"
#include "Files/Code/VM_Debugger.h"

struct IBuffer;
struct VMFrame;
class CInstance;
struct RValue;

// A restart ordered through the debugger link is under way.
extern bool g_DebugRestartPending;

// The start-up hook (connects out when "-debugger" named a target), the
// watchpoint table emptied, and the per-frame service.
void Debug_InitRemoteInterface();
void Debug_ClearWatchpoints();
void Debug_Update();
// Appends a printf-style message of a type (1: debug output; 2: game flow;
// 4: graphics) to the outgoing message list (at most 4096, 511 characters each).
void Debug_QueueMessage(int32_t type, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Console text for the debugger (dropped whole when it would pass 32766 bytes).
void Debug_AppendConsoleText(const char* text);
// "BreakOnError": ask an attached debugger to stop before the error dialog opens.
void Debug_SetBreakOnError(bool on);
bool Debug_BreakOnError();
// A connected debugger takes a framed error text in place of the error dialog:
// the text is published, the game waits while the debugger holds it, and the
// answer is true; false when none is connected.
bool Debug_TakeError(const char* framedText);

// Connection state, as the connection reports it.
bool Debug_IsConnected();
void Debug_SetConnected(bool on);
void Debug_SetPaused(bool on);
// Holds the calling code until the debugger resumes (false) or steps (true).
bool Debug_WaitWhilePaused();
// The main loop's restart: breakpoints go back in when a restart suspended them.
void Debug_ReinstallBreakpoints();
// The debugger thread serves the link while a modal dialog blocks the main
// thread; the scope starts it around a dialog when a debugger is connected.
void Debug_StartThread();
void Debug_StopThread();
class DebugDialogScope {
 public:
  DebugDialogScope();
  ~DebugDialogScope();
  DebugDialogScope(const DebugDialogScope&) = delete;
  DebugDialogScope& operator=(const DebugDialogScope&) = delete;

 private:
  bool m_started;
};
// Drops the connection and every piece of link state (game end).
void Debug_Shutdown();

// What the debugger has queued and not yet fetched with a status request.
struct DebugMessage {
  int32_t type;
  std::string text;
};
const std::vector<DebugMessage>& Debug_PendingMessages();

// Whether a debugger is connected (the interpreter's view is Files/Code/VM_Debugger.h).
bool Debug_LinkConnected();

// The break instruction word a breakpoint puts into bytecode.
constexpr uint32_t DEBUG_BREAK_WORD = 0xFFFF0000u;
// The checked loop met a break at a byte offset of the frame's code (a
// patched breakpoint or a pause/step request): decides whether to stop,
// holds the game while the debugger keeps it paused, and gives the word to
// run now at that offset (the saved instruction of a breakpoint, else the
// word that was there).
uint32_t Debug_Break(VMFrame* frame, int32_t offset, uint32_t wordThere);
// After the instruction of a break ran: the break words go back in.
void Debug_WatchpointsUpdate();
// Text of string constant `index` of the code the debugger sent and that is
// running now; null when there is none.
const char* Debug_SentString(int32_t index);

// Watchpoints (breakpoints) by bytecode address.
bool Debug_AddWatchpoint(uint8_t* address, int32_t conditionSize, const uint8_t* condition);
void Debug_RemoveWatchpoint(uint8_t* address);
bool Debug_HasWatchpoint(const uint8_t* address);
void Debug_SnapshotWatchpoints();
int32_t Debug_WatchpointCount();

// One packet as the connection delivers it (tag, 44, length, command, ...):
// the reply bytes to send go to *reply (left empty when the command sends
// nothing). Never reads past `length`.
void ProcessDebugPacket(const uint8_t* packet, int32_t length, std::vector<uint8_t>* reply);

// Links a code block the debugger sent (text, bytecode, fix-ups) from the
// request bytes and evaluates it; false when the block is malformed or the
// evaluation failed (result is then "Unable to evaluate"). The result is
// written as a new value (whatever it held is not released).
bool Debug_EvaluateBlock(const uint8_t* block, int32_t length, int32_t* consumed, RValue* result);
