// The profiler: timed sections of the frame kept as a tree of call paths with
// call counts and microsecond totals, read by the debugger link and written
// to the "-profiledump" file.
#pragma once

#include <cstdint>

class IBuffer;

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

class CProfiler {
 public:
  // At game start: the dump file (null: none) and its interval in seconds.
  static void Init(const char* dumpFile, int32_t dumpInterval);
  static void BeginFrame();
  static void EndFrame();
  static void BeginStep();
  static void EndStep();
  static void Enter(int32_t kind, int32_t id);
  static void Exit();
  static void SetEnabled(bool on);
  static void SetPaused(bool on);
  // Appends the profiler block of a debugger reply, then resets.
  static void WriteToBuffer(IBuffer* buffer);
  static void Reset();
  static void DumpToFile();
  // At shutdown: the last dump when one was asked for.
  static void Finish();
  static void Free();

  // Read-only views for the debugger link and tests.
  static bool Initialised();
  static bool Paused();
  static int32_t NodeCount();
  static const ProfilerNode* Node(int32_t index);
  static int32_t StackDepth();
  static int32_t SampleCount();
  static const int32_t* Samples();
  static const char* DumpFileName();
};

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
