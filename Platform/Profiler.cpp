// The profiler's recording. Enter and Exit run around every built-in call and
// code entry while profiling runs, so they allocate only to grow, find nodes
// by walking the current node's child list and take their own bookkeeping time
// off the measurements ("overhead"). Its set-up and reports are the debug
// area's (Files/Debug/Profiler.cpp).
#include "Platform/Profiler.h"

#include "Platform/Timing.h"

bool g_ProfilerActive = false;
uint64_t g_ProfilerLastOverhead = 0;

namespace {

constexpr const char* kSectionNames[PROF_SECTION_COUNT] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame",
};

// The kind fills the top 4 bits and the id the low 28, so kind 2 with id 5 gives 0x20000005. A
// negative id loses its top bits: -1 becomes 0x0FFFFFFF.
constexpr uint32_t Key(int32_t kind, int32_t id) { return (uint32_t(kind) << 28) | (uint32_t(id) & 0x0FFFFFFFu); }

ProfilerState& P() {
  static ProfilerState* p = new ProfilerState();  // lives to the end of the process
  return *p;
}

uint64_t Now() { return uint64_t(Timing_Now()); }

// Node 0 is the root and stands for no section. Its links start at -1, which ends a child or
// sibling list.
void AddRoot(ProfilerState& p) {
  p.nodes.clear();
  p.nodes.push_back(ProfilerNode{0, 0, 0, -1, -1, 0});
  p.current = 0;
}

// Only the current node's children are searched, so one key reached through two callers gets two
// nodes. A new node goes to the tail, which keeps siblings in order of first entry.
int32_t FindOrAdd(ProfilerState& p, uint32_t key) {
  int32_t last = -1;
  for (int32_t i = p.nodes[size_t(p.current)].firstChild; i >= 0; i = p.nodes[size_t(i)].nextSibling) {
    if (p.nodes[size_t(i)].key == key) return i;
    last = i;
  }
  // Growing may move the nodes, so links and stack entries hold indexes, not pointers.
  if (p.nodes.size() + 1 >= p.nodes.capacity()) p.nodes.reserve(p.nodes.capacity() * 2);
  const int32_t index = int32_t(p.nodes.size());
  p.nodes.push_back(ProfilerNode{key, 0, 0, -1, -1, 0});
  if (last < 0) p.nodes[size_t(p.current)].firstChild = index;
  else p.nodes[size_t(last)].nextSibling = index;
  return index;
}

}  // namespace

const char* CProfiler_SectionName(int32_t id) {
  return id >= 0 && id < PROF_SECTION_COUNT ? kSectionNames[id] : nullptr;
}

void CProfiler::Start(bool recording, int32_t dumpInterval, void (*dump)()) {
  ProfilerState& p = P();
  p.initialised = true;
  // Without a dump function the profiler starts disabled, and frames are measured only after
  // SetEnabled(true).
  p.enabled = p.dumping = dump != nullptr;
  p.paused = p.inFrame = false;
  p.dump = dump;
  p.recording = recording;
  p.lastDump = 0;
  p.codeNames.clear();
  p.codeNamesBuilt = false;
  p.dumpFile.clear();
  p.hasDumpFile = false;
  p.frameCount = 0;
  p.frameStart = 0;
  p.totalFrame = p.totalWall = p.stepStart = p.totalStep = p.lastStep = 0;
  p.dumpInterval = dumpInterval;
  p.overhead = 0;
  p.stack.clear();
  p.stack.reserve(10);
  p.nodes.reserve(128);
  g_ProfilerActive = false;
  AddRoot(p);
  p.samples.clear();
  if (p.recording) p.samples.reserve(32768);
}

void CProfiler::BeginFrame() {
  ProfilerState& p = P();
  if (!p.initialised || !p.enabled || p.paused) {
    g_ProfilerActive = false;
    // Zero tells the next measured frame that it has no predecessor, so the time spent paused or
    // disabled stays out of totalWall.
    p.frameStart = 0;
    return;
  }
  g_ProfilerActive = true;
  p.inFrame = true;
  g_ProfilerLastOverhead = p.overhead;
  p.overhead = 0;
  // Sections left open by the last frame are dropped: their start times were reckoned with the
  // overhead just zeroed.
  p.stack.clear();
  p.current = 0;
  const uint64_t now = Now();
  if (p.frameStart != 0) p.totalWall += now - p.frameStart;
  p.frameStart = now;
}

// Start must have run, since the search begins at a node of the tree. With overhead 0, t0 = 100
// and t1 = 103, overhead becomes 3 and start 100; an Exit at 153 then yields 153 - 3 - 100 = 50.
// Had a nested Enter added 2 more, the result would be 48.
void CProfiler::Enter(int32_t kind, int32_t id) {
  ProfilerState& p = P();
  const uint64_t t0 = Now();
  const int32_t node = FindOrAdd(p, Key(kind, id));
  p.current = node;
  p.stack.push_back(ProfilerStackEntry{kind, id, node, 0});
  const uint64_t t1 = Now();
  p.overhead += t1 - t0;
  p.stack.back().start = t1 - p.overhead;
}

void CProfiler::Exit() {
  ProfilerState& p = P();
  const uint64_t t = Now();
  if (p.stack.empty()) return;  // an unbalanced Exit changes nothing
  const ProfilerStackEntry entry = p.stack.back();
  p.stack.pop_back();
  // One section's time is 32-bit, as the debugger block sends it.
  const uint32_t elapsed = uint32_t(t - p.overhead - entry.start);
  ProfilerNode& n = p.nodes[size_t(entry.node)];
  n.calls += 1;
  // The time includes that of nested sections, less the overhead their Enter calls added.
  n.totalTime += elapsed;
  n.frameTime += elapsed;
  p.current = p.stack.empty() ? 0 : p.stack.back().node;
}

// Begin and end must fall in the same frame, because BeginFrame zeroes the overhead that both
// readings subtract.
void CProfiler::BeginStep() {
  ProfilerState& p = P();
  p.stepStart = Now() - p.overhead;
  p.lastStep = 0;
  Enter(PROFILE_ENGINE, PROF_DoAStep);
}

void CProfiler::EndStep() {
  ProfilerState& p = P();
  Exit();
  p.lastStep = Now() - p.overhead - p.stepStart;
  p.totalStep += p.lastStep;
}

void CProfiler::EndFrame() {
  ProfilerState& p = P();
  p.inFrame = false;
  if (!g_ProfilerActive) return;
  const uint64_t now = Now();
  p.frameCount += 1;
  const uint64_t frameTime = now - p.overhead - p.frameStart;
  p.totalFrame += frameTime;
  if (p.recording) {
    const size_t n = p.nodes.size();
    // A record is three words (frame time, step time, node count) and then three per node: 4 nodes
    // take 15. With the root alone, just the first three are written.
    const size_t need = p.samples.size() + 3 * n + 3;
    if (need > p.samples.capacity()) {
      size_t cap = std::max<size_t>(p.samples.capacity(), 1);
      while (cap < need) cap *= 2;
      p.samples.reserve(cap);
    }
    p.samples.push_back(int32_t(uint32_t(frameTime)));
    p.samples.push_back(int32_t(uint32_t(p.lastStep)));
    p.samples.push_back(int32_t(n));
    if (n > 1) {
      for (ProfilerNode& node : p.nodes) {
        p.samples.push_back(int32_t(CProfiler::WireKey(node.key)));
        p.samples.push_back(int32_t(node.frameTime));
        // Cleared once recorded, so the next record holds only its own frame's time.
        node.frameTime = 0;
        // The sibling index goes in the high half and the child index in the low; -1 becomes
        // 0xFFFF, so sibling 5 without children gives 0x0005FFFF.
        p.samples.push_back(int32_t((uint32_t(node.nextSibling & 0xFFFF) << 16) | uint32_t(node.firstChild & 0xFFFF)));
      }
    }
  }
  if (p.dumping && p.dumpInterval >= 1) {
    // The first frame to get here only starts the clock, so the first dump waits out a full
    // interval.
    if (p.lastDump == 0) p.lastDump = now;
    if (now - p.lastDump > uint64_t(p.dumpInterval) * 1000000u) {
      if (p.dump) p.dump();
      p.lastDump = now;
    }
  }
}

// Turning off stops measuring at once; turning on waits for the next BeginFrame. SetPaused works
// the same way.
void CProfiler::SetEnabled(bool on) {
  P().enabled = on;
  if (!on) g_ProfilerActive = false;
}

void CProfiler::SetPaused(bool on) {
  P().paused = on;
  if (on) g_ProfilerActive = false;
}

bool CProfiler::Paused() { return P().paused; }

// Stack entries index the old nodes, so both go together; an Exit for a section open at this point
// finds the stack empty and returns. Recorded samples are kept.
void CProfiler::Reset() {
  ProfilerState& p = P();
  p.frameCount = 0;
  p.totalFrame = p.totalStep = p.totalWall = 0;
  p.stack.clear();
  AddRoot(p);
}

void CProfiler::Free() {
  ProfilerState& p = P();
  if (!p.initialised) return;
  p.initialised = false;
  g_ProfilerActive = false;
  // Swapping with an empty vector releases the storage, which clear() would keep. The root goes
  // too, so Start must run before the next Enter.
  std::vector<ProfilerStackEntry>().swap(p.stack);
  std::vector<ProfilerNode>().swap(p.nodes);
  std::vector<int32_t>().swap(p.samples);
  std::vector<const char*>().swap(p.codeNames);
  p.codeNamesBuilt = false;
  p.dumpFile.clear();
  p.hasDumpFile = false;
}

bool CProfiler::Initialised() { return P().initialised; }
int32_t CProfiler::NodeCount() { return int32_t(P().nodes.size()); }
// The pointer holds only until the node list grows, is reset or is freed.
const ProfilerNode* CProfiler::Node(int32_t index) {
  ProfilerState& p = P();
  return index >= 0 && size_t(index) < p.nodes.size() ? &p.nodes[size_t(index)] : nullptr;
}
int32_t CProfiler::StackDepth() { return int32_t(P().stack.size()); }
int32_t CProfiler::SampleCount() { return int32_t(P().samples.size()); }
const int32_t* CProfiler::Samples() { return P().samples.data(); }
const char* CProfiler::DumpFileName() { return P().hasDumpFile ? P().dumpFile.c_str() : nullptr; }
ProfilerState& CProfiler::State() { return P(); }
