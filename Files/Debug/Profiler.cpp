// The profiler. Enter and Exit run around every built-in call and code entry
// while profiling runs, so they allocate only to grow, find nodes by walking
// the current node's child list and take their own bookkeeping time off the
// measurements ("overhead").
#include "Platform/Profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Files/IO/FileAccess.h"
#include "Platform/Console.h"
#include "Platform/EngineOptions.h"
#include "Platform/EngineSettings.h"
#include "Platform/Environment.h"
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

constexpr const char* kPlatformNames[19] = {
    "Win32", "MacOSX", "PSP", "iOS", "Android", "Symbian", "Linux", "WindowsPhone", "Tizen", "Windows8Native",
    "WiiU", "3DS", "PSVita", "BB10", "PS4", "XboxOne", "PS3", "Xbox360", "Windows UWP",
};

constexpr uint32_t Key(int32_t kind, int32_t id) { return (uint32_t(kind) << 28) | (uint32_t(id) & 0x0FFFFFFFu); }
constexpr int32_t KindOf(uint32_t key) { return int32_t(key >> 28); }
constexpr int32_t IdOf(uint32_t key) { return int32_t(key & 0x0FFFFFFFu); }
// The key as the debugger sees it.
constexpr uint32_t WireKey(uint32_t key) { return uint32_t(IdOf(key) + KindOf(key) * 100000); }

struct Profiler {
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
};

Profiler& P() {
  static Profiler* p = new Profiler();  // lives to the end of the process
  return *p;
}

uint64_t Now() { return uint64_t(Timing_Now()); }

void AddRoot(Profiler& p) {
  p.nodes.clear();
  p.nodes.push_back(ProfilerNode{0, 0, 0, -1, -1, 0});
  p.current = 0;
}

int32_t FindOrAdd(Profiler& p, uint32_t key) {
  int32_t last = -1;
  for (int32_t i = p.nodes[size_t(p.current)].firstChild; i >= 0; i = p.nodes[size_t(i)].nextSibling) {
    if (p.nodes[size_t(i)].key == key) return i;
    last = i;
  }
  if (p.nodes.size() + 1 >= p.nodes.capacity()) p.nodes.reserve(p.nodes.capacity() * 2);
  const int32_t index = int32_t(p.nodes.size());
  p.nodes.push_back(ProfilerNode{key, 0, 0, -1, -1, 0});
  if (last < 0) p.nodes[size_t(p.current)].firstChild = index;
  else p.nodes[size_t(last)].nextSibling = index;
  return index;
}

void WriteValue(IBuffer* buffer, int32_t type, double value) {
  RValue v = RValue_MakeReal(value);
  buffer->Write(type, &v);
}

const char* NameOf(Profiler& p, uint32_t key, char* scratch, size_t size) {
  const int32_t kind = KindOf(key), id = IdOf(key);
  if (kind == PROFILE_ENGINE) {
    const char* name = CProfiler_SectionName(id);
    std::snprintf(scratch, size, "[%s]", name ? name : "<?>");
    return scratch;
  }
  if (kind == PROFILE_CODE) {
    if (id >= 0 && size_t(id) < p.codeNames.size() && p.codeNames[size_t(id)]) return p.codeNames[size_t(id)];
    return "<?>";
  }
  if (kind == PROFILE_BUILTIN && id < Function_GetCount()) {
    if (const BuiltinFunction* row = Function_GetRow(id); row) return row->name;
  }
  return "<?>";
}

// One line of the dump: the formatted text (at most 1021 characters) and a newline.
void Line(FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(FILE* f, const char* format, ...) {
  char text[1022];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fputs(text, f);
  std::fputc('\n', f);
}

}  // namespace

const char* CProfiler_SectionName(int32_t id) {
  return id >= 0 && id < PROF_SECTION_COUNT ? kSectionNames[id] : nullptr;
}

void CProfiler::Init(const char* dumpFile, int32_t dumpInterval) {
  Profiler& p = P();
  p.initialised = true;
  p.enabled = p.paused = p.inFrame = false;
  p.dumping = dumpFile != nullptr;
  p.recording = dumpFile == nullptr && !g_LayerMode;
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
  if (p.dumping) {
    p.enabled = true;
    if (std::strchr(dumpFile, '/') || std::strchr(dumpFile, '\\')) {
      p.dumpFile = dumpFile;
    } else {
      char path[1024];
      if (File_SavePath(path, sizeof path, dumpFile) < 0) path[0] = '\0';
      p.dumpFile = path[0] ? path : dumpFile;
    }
    p.hasDumpFile = true;
  }
}

void CProfiler::BeginFrame() {
  Profiler& p = P();
  if (!p.initialised || !p.enabled || p.paused) {
    g_ProfilerActive = false;
    p.frameStart = 0;
    return;
  }
  g_ProfilerActive = true;
  p.inFrame = true;
  g_ProfilerLastOverhead = p.overhead;
  p.overhead = 0;
  p.stack.clear();
  p.current = 0;
  const uint64_t now = Now();
  if (p.frameStart != 0) p.totalWall += now - p.frameStart;
  p.frameStart = now;
}

void CProfiler::Enter(int32_t kind, int32_t id) {
  Profiler& p = P();
  const uint64_t t0 = Now();
  const int32_t node = FindOrAdd(p, Key(kind, id));
  p.current = node;
  p.stack.push_back(ProfilerStackEntry{kind, id, node, 0});
  const uint64_t t1 = Now();
  p.overhead += t1 - t0;
  p.stack.back().start = t1 - p.overhead;
}

void CProfiler::Exit() {
  Profiler& p = P();
  const uint64_t t = Now();
  if (p.stack.empty()) return;  // an unbalanced Exit changes nothing
  const ProfilerStackEntry entry = p.stack.back();
  p.stack.pop_back();
  // One section's time is 32-bit, as the debugger block sends it.
  const uint32_t elapsed = uint32_t(t - p.overhead - entry.start);
  ProfilerNode& n = p.nodes[size_t(entry.node)];
  n.calls += 1;
  n.totalTime += elapsed;
  n.frameTime += elapsed;
  p.current = p.stack.empty() ? 0 : p.stack.back().node;
}

void CProfiler::BeginStep() {
  Profiler& p = P();
  p.stepStart = Now() - p.overhead;
  p.lastStep = 0;
  Enter(PROFILE_ENGINE, PROF_DoAStep);
}

void CProfiler::EndStep() {
  Profiler& p = P();
  Exit();
  p.lastStep = Now() - p.overhead - p.stepStart;
  p.totalStep += p.lastStep;
}

void CProfiler::EndFrame() {
  Profiler& p = P();
  p.inFrame = false;
  if (!g_ProfilerActive) return;
  const uint64_t now = Now();
  p.frameCount += 1;
  const uint64_t frameTime = now - p.overhead - p.frameStart;
  p.totalFrame += frameTime;
  if (p.recording) {
    const size_t n = p.nodes.size();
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
        p.samples.push_back(int32_t(WireKey(node.key)));
        p.samples.push_back(int32_t(node.frameTime));
        node.frameTime = 0;
        p.samples.push_back(int32_t((uint32_t(node.nextSibling & 0xFFFF) << 16) | uint32_t(node.firstChild & 0xFFFF)));
      }
    }
  }
  if (p.dumping && p.dumpInterval >= 1) {
    if (p.lastDump == 0) p.lastDump = now;
    if (now - p.lastDump > uint64_t(p.dumpInterval) * 1000000u) {
      DumpToFile();
      p.lastDump = now;
    }
  }
}

void CProfiler::SetEnabled(bool on) {
  P().enabled = on;
  if (!on) g_ProfilerActive = false;
}

void CProfiler::SetPaused(bool on) {
  P().paused = on;
  if (on) g_ProfilerActive = false;
}

bool CProfiler::Paused() { return P().paused; }

void CProfiler::Reset() {
  Profiler& p = P();
  p.frameCount = 0;
  p.totalFrame = p.totalStep = p.totalWall = 0;
  p.stack.clear();
  AddRoot(p);
}

void CProfiler::WriteToBuffer(IBuffer* buffer) {
  Profiler& p = P();
  if (!buffer) return;
  if (p.inFrame || p.frameCount == 0) {
    WriteValue(buffer, BUFFER_S32, 0);
    return;
  }
  WriteValue(buffer, BUFFER_S32, p.frameCount);
  WriteValue(buffer, BUFFER_F32, double(float(p.totalFrame) / 1000.0f));
  WriteValue(buffer, BUFFER_F32, double(float(p.totalStep) / 1000.0f));
  WriteValue(buffer, BUFFER_F32, double(float(p.totalWall) / 1000.0f));
  const int32_t n = int32_t(p.nodes.size());
  WriteValue(buffer, BUFFER_S32, n);
  if (n > 1) {
    for (const ProfilerNode& node : p.nodes) {
      WriteValue(buffer, BUFFER_U32, WireKey(node.key));
      WriteValue(buffer, BUFFER_U32, uint32_t(node.calls));
      WriteValue(buffer, BUFFER_U32, uint32_t(node.totalTime));
      WriteValue(buffer, BUFFER_S32, node.firstChild);
      WriteValue(buffer, BUFFER_S32, node.nextSibling);
    }
  }
  if (p.recording) {
    WriteValue(buffer, BUFFER_U32, 1);
    if (!p.samples.empty()) buffer->WriteBytes(p.samples.data(), 4, int64_t(p.samples.size()));
    p.samples.clear();
  } else {
    WriteValue(buffer, BUFFER_U32, 0);
  }
  Reset();
}

void CProfiler::DumpToFile() {
  Profiler& p = P();
  if (!p.hasDumpFile) return;
  FILE* f = std::fopen(p.dumpFile.c_str(), "w");
  g_ReleaseConsole->Output("Dumping profile data to %s\n", p.dumpFile.c_str());
  if (!f) {
    g_ReleaseConsole->Output("...FAILED to open file\n");
    return;
  }
  if (!p.codeNamesBuilt) {
    const int32_t count = std::max(Code_GetCount(), g_TotalCodeBlocks);
    p.codeNames.assign(size_t(std::max(count, 0)), nullptr);
    for (CCode* c = g_pFirstCode; c; c = c->m_pNext)
      if (c->m_index >= 0 && c->m_index < count) p.codeNames[size_t(c->m_index)] = c->m_name;
    p.codeNamesBuilt = true;
  }
  struct Total {
    uint32_t key;
    uint64_t calls, time;
  };
  std::vector<Total> totals;
  for (size_t i = 1; i < p.nodes.size(); ++i) {
    const ProfilerNode& n = p.nodes[i];
    auto it = std::find_if(totals.begin(), totals.end(), [&](const Total& t) { return t.key == n.key; });
    if (it == totals.end()) totals.push_back(Total{n.key, n.calls, n.totalTime});
    else it->calls += n.calls, it->time += n.totalTime;
  }
  std::stable_sort(totals.begin(), totals.end(), [](const Total& a, const Total& b) { return a.time > b.time; });

  const double os = OS_GetType();
  const char* platform = os >= 0 && os <= 18 ? kPlatformNames[int(os)] : "?";
  Line(f, "%s (%s)\n", g_EngineOptions.GameFilePath.c_str(), platform);
  const float frameMs = float(p.totalFrame) / 1000.0f;
  Line(f, "%-30s %d", "Frame Count:", p.frameCount);
  Line(f, "%-30s %d", "Frame total ms:", int(frameMs));
  Line(f, "%-30s %.2f", "Average frame time(ms):", double(frameMs / float(p.frameCount)));
  Line(f, "%-30s %.2f", "Average step time(ms):", double((float(p.totalStep) / 1000.0f) / float(p.frameCount)));
  Line(f, "%s", "");
  Line(f, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
  constexpr double kMilli = double(0.001f);
  char scratch[64];
  for (const Total& t : totals) {
    const float perFrame = float(double(t.time) / double(p.frameCount) * kMilli);
    const float perCall = float(double(t.time) / double(t.calls) * kMilli);
    const float callsPerFrame = float(double(t.calls) / double(p.frameCount));
    Line(f, "%-50s %-12.3f %-12.3f %.3f", NameOf(p, t.key, scratch, sizeof scratch), double(perFrame),
         double(perCall), double(callsPerFrame));
  }
  std::fclose(f);
}

void CProfiler::Finish() {
  Profiler& p = P();
  if (p.initialised && p.dumping && p.hasDumpFile) DumpToFile();
}

void CProfiler::Free() {
  Profiler& p = P();
  if (!p.initialised) return;
  p.initialised = false;
  g_ProfilerActive = false;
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
const ProfilerNode* CProfiler::Node(int32_t index) {
  Profiler& p = P();
  return index >= 0 && size_t(index) < p.nodes.size() ? &p.nodes[size_t(index)] : nullptr;
}
int32_t CProfiler::StackDepth() { return int32_t(P().stack.size()); }
int32_t CProfiler::SampleCount() { return int32_t(P().samples.size()); }
const int32_t* CProfiler::Samples() { return P().samples.data(); }
const char* CProfiler::DumpFileName() { return P().hasDumpFile ? P().dumpFile.c_str() : nullptr; }
