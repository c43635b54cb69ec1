// The process's run state.
#include "Platform/RunState.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

int g_ExitCode = 0;
uint32_t g_MainThreadId = 0;
uint8_t g_Running = 0;
uint8_t g_WindowClosed = 0;
uint8_t g_RestartFlag = 0;
uint8_t g_FirstPass = 1;
uint8_t g_LaunchedGame = 0;
int32_t g_PointerRecords[POINTER_RECORD_COUNT][5];

uint8_t g_DebuggerPaused = 0;
int32_t g_Fps = 0;
float g_FpsReal = 0;
uint64_t g_FrameCounter = 0;
bool g_TimingByWait = true;
int32_t g_EventDataMap = -1;
int32_t g_StepCounter = 0;
bool g_DrawEventEnabled = true;
bool g_ResizePending = false;
bool g_FreezeWhenInactive = false;
int64_t g_FrameDelta = 0;

namespace {

// The engine command line, word by word. It is replaced by the relaunch and
// read again at the start of every pass; no word is ever re-split.
std::vector<std::string>& CommandWords() {
  // Built on first use, so it is ready even for a caller that runs during static initialisation.
  static std::vector<std::string> words;
  return words;
}

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

}  // namespace

void Win32_InitCommonControls() { std::memset(g_PointerRecords, 0, sizeof g_PointerRecords); }

void Entry_RecordMainThread() { g_MainThreadId = CurrentThreadId(); }

// An id of 0 means nothing was recorded, so every thread gets false until Entry_RecordMainThread
// has run.
bool Entry_IsMainThread() { return g_MainThreadId != 0 && g_MainThreadId == CurrentThreadId(); }

void Entry_SetCommandLine(int count, const char* const* words) {
  auto& list = CommandWords();
  // Clearing comes before copying, so the words passed in must not be pointers obtained from
  // Entry_CommandLineWord.
  list.clear();
  // A null word is stored as empty text, which keeps later words at their original positions.
  for (int i = 0; i < count; ++i) list.emplace_back(words[i] ? words[i] : "");
}

int Entry_CommandLineCount() { return static_cast<int>(CommandWords().size()); }

// The text belongs to the list and is valid only until the list is next set or freed; an index out
// of range gives null.
const char* Entry_CommandLineWord(int i) {
  if (i < 0 || i >= Entry_CommandLineCount()) return nullptr;
  return CommandWords()[static_cast<size_t>(i)].c_str();
}

void Entry_FreeCommandLine() {
  auto& list = CommandWords();
  list.clear();
  list.shrink_to_fit();
}
