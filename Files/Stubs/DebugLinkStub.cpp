// Stand-in for the remote debugger link: no debugger can connect, so nothing
// is sent; queued messages are dropped (the last one is kept for tests).
#include <cstdarg>
#include <cstdio>
#include <string>

#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Stubs/DebugLinkStub.h"
#include "Files/Stubs/StandIn.h"

// Formats each queued debugger message and keeps just the newest text and type, plus a running
// count. Connection state and break-on-error are plain flags that the setters change and the
// getters report, with no link behind them.
bool g_DebugRestartPending = false;
DebugRunControl g_DebugRunControl;

namespace {
constinit StandIn s_standIn("The debugger link");
int32_t s_count = 0;
int32_t s_lastType = -1;
bool s_breakOnError = false;
bool s_connected = false;
// The function-local static exists from the first call, whatever order the files are initialised
// in.
std::string& LastText() {
  static std::string text;
  return text;
}
}  // namespace

void Debug_InitRemoteInterface() { s_standIn.Missing(); }
void Debug_ClearWatchpoints() {}
void Debug_Update() { s_standIn.Missing(); }

void Debug_QueueMessage(int32_t type, const char* format, ...) {
  s_standIn.Missing();
  char text[512];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 511 characters plus the terminator; the count still rises by one.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  LastText() = text;
  s_lastType = type;
  ++s_count;
}

void Debug_SetBreakOnError(bool on) {
  s_standIn.Missing();
  s_breakOnError = on;
}

// No debugger can connect.
bool Debug_TakeError(const char*) { return false; }
bool Debug_LinkConnected() { return s_connected; }
void DebugLinkStub_SetConnected(bool on) { s_connected = on; }

int32_t DebugLinkStub_MessageCount() { return s_count; }
// Refers to the live string, so the next queued message or a clear changes it; copy it to compare
// later.
const std::string& DebugLinkStub_LastText() { return LastText(); }
int32_t DebugLinkStub_LastType() { return s_lastType; }
bool DebugLinkStub_BreakOnError() { return s_breakOnError; }
void DebugLinkStub_Clear() {
  s_count = 0;
  s_lastType = -1;
  LastText().clear();
  s_breakOnError = false;
  s_connected = false;
  // Run control goes back to its defaults too, so one test's debugger state does not leak into the
  // next.
  g_DebugRunControl = DebugRunControl{};
}
