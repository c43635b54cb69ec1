// The profiler: timed sections of the frame kept as a tree of call paths with
// call counts and microsecond totals, read by the debugger link and written
// to the "-profiledump" file (those reports: Files/Debug/Profiler.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Section kinds (kind in the top 4 bits of a key, id in the low 28).
enum ProfilerKind : int32_t {
  PROFILE_BUILTIN = 0,  // a built-in called from bytecode; id = its table index
  PROFILE_CODE = 1,     // a code entry being run; id = the entry's index
  PROFILE_ENGINE = 6,   // an engine section; id = ProfilerSection
};

// Engine sections (names in CProfiler_SectionName).
enum ProfilerSection : int32_t {
  PROF_HandleCollision = 0,
  PROF_Collision_Instance = 1,
  PROF_Compute_BoundingBox = 2,
  PROF_PreciseCollision = 3,
  PROF_HandleStep = 4,
  PROF_HandleInstanceMovement = 5,
  PROF_PhysicsWorldUpdate = 6,
  PROF_UpdateActiveLists = 7,
  PROF_HandleAlarm = 8,
  PROF_HandleMouse = 9,
  PROF_HandleOther = 10,
  PROF_ParticleSystem_UpdateAll = 11,
  PROF_DrawRoom = 12,
  PROF_DrawTheRoom = 13,
  PROF_GraphicsFlush = 14,
  PROF_SpriteDraw = 15,
  PROF_SpriteDrawSimple = 16,
  PROF_SoundTick = 17,
  PROF_ProcessMessages = 18,
  PROF_Mainloop_Process = 19,
  PROF_RoomSpeedSync = 20,
  PROF_DoAStep = 21,
  PROF_RoundTrip = 22,
  PROF_ProfileCode = 23,
  PROF_TickDebugger = 24,
  PROF_Start_Frame = 25,
  PROF_End_Frame = 26,
  PROF_SECTION_COUNT = 27,
};

// The name of an engine section; null outside the table.
const char* CProfiler_SectionName(int32_t id);

struct ProfilerNode {
  uint32_t key;
  uint64_t calls;
  uint64_t totalTime;
  int32_t firstChild;
  int32_t nextSibling;
  uint32_t frameTime;
};

struct ProfilerStackEntry {
  int32_t kind;
  int32_t id;
  int32_t node;
  uint64_t start;
};

// True while a frame of an enabled, unpaused profiler runs: every caller of
// Enter/Exit tests it and skips both calls when it is false.
extern bool g_ProfilerActive;
// The profiler's own cost during the previous frame (the main loop takes it
// off the frame duration it measures while the profiler is active).
extern uint64_t g_ProfilerLastOverhead;

// The one profiler's state: the recording below and what its reports read
// (CProfiler::Init, WriteToBuffer and DumpToFile, Files/Debug/Profiler.h).
struct ProfilerState {
  uint64_t overhead = 0;
  std::vector<ProfilerStackEntry> stack;
  std::vector<ProfilerNode> nodes;
  bool initialised = false, enabled = false, paused = false, inFrame = false, recording = false, dumping = false;
  std::string dumpFile;
  bool hasDumpFile = false;
  uint64_t lastDump = 0;
  std::vector<const char*> codeNames;
  bool codeNamesBuilt = false;
  int32_t dumpInterval = 0;
  int32_t frameCount = 0;
  uint64_t frameStart = 0;
  uint64_t totalFrame = 0, totalWall = 0, stepStart = 0, totalStep = 0, lastStep = 0;
  int32_t current = 0;
  std::vector<int32_t> samples;
  // Writes the dump file; EndFrame calls it every dumpInterval seconds while dumping.
  void (*dump)() = nullptr;
};

// The recording: sections entered and left, frames and steps bracketed. Its
// set-up and reports (Init, WriteToBuffer, DumpToFile, Finish) are the debug
// area's, Files/Debug/Profiler.h.
namespace CProfiler {
// Sets the profiler up as Init asks: samples kept for the debugger
// (`recording`) or a dump written through `dump` every `dumpInterval` seconds
// (`dump` non-null); nothing is measured until it is enabled.
void Start(bool recording, int32_t dumpInterval, void (*dump)());
void BeginFrame();
void EndFrame();
void BeginStep();
void EndStep();
void Enter(int32_t kind, int32_t id);
void Exit();
void SetEnabled(bool on);
void SetPaused(bool on);
void Reset();
void Free();
ProfilerState& State();

// A node's key: the kind in the top 4 bits, the id in the low 28; the debugger
// sees it as id + kind * 100000.
constexpr int32_t KindOf(uint32_t key) { return int32_t(key >> 28); }
constexpr int32_t IdOf(uint32_t key) { return int32_t(key & 0x0FFFFFFFu); }
constexpr uint32_t WireKey(uint32_t key) { return uint32_t(IdOf(key) + KindOf(key) * 100000); }

// Read-only views for the debugger link and tests.
bool Initialised();
bool Paused();
int32_t NodeCount();
const ProfilerNode* Node(int32_t index);
int32_t StackDepth();
int32_t SampleCount();
const int32_t* Samples();
const char* DumpFileName();
}  // namespace CProfiler

// A section for the length of a scope, opened only while profiling runs;
// closed on every way out, thrown script errors included.
class ProfilerScope {
 public:
  ProfilerScope(int32_t kind, int32_t id) : m_open(g_ProfilerActive) {
    if (m_open) CProfiler::Enter(kind, id);
  }
  ~ProfilerScope() {
    if (m_open) CProfiler::Exit();
  }
  ProfilerScope(const ProfilerScope&) = delete;
  ProfilerScope& operator=(const ProfilerScope&) = delete;

 private:
  bool m_open;
};
