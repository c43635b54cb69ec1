// The platform family's run-time state: the per-frame step with the pause
// event, the queued script calls, the shutdown and the relaunch request.
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Function/Qubo_Achievements.h"
#include "Files/Function/Qubo_Functions.h"
#include "Files/Script/Script.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

int32_t g_QueuedCallsQueue = -1;
PlayerRunRequest g_PlayerRun = {};

namespace {

struct PauseState {
  bool registered = false;  // a pause was reported since the last step
  bool paused = false;      // what os_is_paused answers
};
PauseState s_pause;

// Holds a lock for a scope (also when an error report passes through).
class LockScope {
 public:
  explicit LockScope(Mutex& m) : m_mutex(m) { m_mutex.Lock(); }
  ~LockScope() { m_mutex.Unlock(); }
  LockScope(const LockScope&) = delete;
  LockScope& operator=(const LockScope&) = delete;

 private:
  Mutex& m_mutex;
};

// Values taken from the queue, released when the call is over.
struct TakenValues {
  std::vector<RValue> values;
  ~TakenValues() {
    for (RValue& v : values) RValue_Free(&v);
  }
};

bool IsReal(const RValue& v) { return v.Kind() == VALUE_REAL; }

// The argument count entry of a call: a real truncated towards zero, no
// more than the entries that are left (a bad count takes no arguments).
int32_t ArgumentCount(const RValue& count, int32_t left) {
  if (!IsReal(count) || !(count.val >= 0.0)) return 0;
  if (count.val >= static_cast<double>(left)) return left;
  return static_cast<int32_t>(count.val);
}

void Replace(char** field, const char* text) {
  if (*field) MEM_FREE(*field);
  *field = nullptr;
  if (!text) return;
  const size_t n = std::strlen(text);
  *field = static_cast<char*>(MEM_ALLOC(n + 1));
  std::memcpy(*field, text, n + 1);
}

}  // namespace

Mutex& Qubo_QueuedCallsLock() {
  static Mutex s_lock("comstslcallbacks");
  return s_lock;
}

void Qubo_RegisterPauseEvent() { s_pause.registered = true; }

void Qubo_ResetPause() { s_pause = PauseState{}; }

bool Qubo_IsPaused() { return s_pause.paused; }

void Qubo_Tick() {
  Achievement_Process();
  if (s_pause.registered) {
    g_ReleaseConsole->Output("Pause event has been registered for this frame\n");
    s_pause.paused = true;
    s_pause.registered = false;
  } else if (s_pause.paused) {
    g_ReleaseConsole->Output("Pause event has been unregistered\n");
    s_pause.paused = false;
  }
}

void Qubo_RunQueuedCalls() {
  LockScope lock(Qubo_QueuedCallsLock());
  while (g_QueuedCallsQueue != -1 && DsQueue_Size(g_QueuedCallsQueue) >= 1) {
    const int32_t queue = g_QueuedCallsQueue;
    TakenValues call;  // the id, the count, then the arguments
    call.values.resize(2);
    DsQueue_Dequeue(queue, &call.values[0]);
    DsQueue_Dequeue(queue, &call.values[1]);
    const int32_t n = ArgumentCount(call.values[1], DsQueue_Size(queue));
    call.values.resize(size_t(2 + n));
    for (int32_t i = 0; i < n; ++i) DsQueue_Dequeue(queue, &call.values[size_t(2 + i)]);
    const RValue& id = call.values[0];
    // A call whose id is not a script index is dropped whole, its count and
    // arguments with it, so the next call starts at its own id.
    if (!IsReal(id) || !(id.val >= 0.0)) continue;

    // The arguments stay owned here (the script may release them itself).
    ScriptArgs scriptArgs{n, call.values.data() + 2};
    RValue result;
    RValue_Init(&result);
    RValue_SetUndefined(&result);
    const bool raisedBefore = g_ErrorRaised;
    g_ErrorRaised = false;
    Script_Perform(static_cast<int32_t>(id.val), nullptr, nullptr, n, &result, &scriptArgs);
    RValue_Free(&result);
    if (g_ErrorRaised) {
      // Raised while errors were suppressed: reported again from here.
      const std::string text = Error_LastReportText() ? Error_LastReportText() : "";
      Error_Report("%s", text.c_str());
    } else {
      g_ErrorRaised = raisedBefore;
    }
  }
}

void Qubo_Shutdown() { Achievement_SaveCache(); }

void PlayerRun_Store(const char* gameFile, const char* saveFolder, const char* returnSaveFolder,
                     const char* exitFile) {
  Replace(&g_PlayerRun.gameFile, gameFile);
  Replace(&g_PlayerRun.saveFolder, saveFolder);
  Replace(&g_PlayerRun.returnSaveFolder, returnSaveFolder);
  Replace(&g_PlayerRun.exitFile, exitFile);
}

void PlayerRun_FreeGameAndExit() {
  Replace(&g_PlayerRun.gameFile, nullptr);
  Replace(&g_PlayerRun.exitFile, nullptr);
}

void PlayerRun_FreeReturnSaveFolder() { Replace(&g_PlayerRun.returnSaveFolder, nullptr); }
