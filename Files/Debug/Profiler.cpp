// The profiler's set-up and reports: the "-profiledump" file and the block of
// a debugger reply (the recording itself: Platform/Profiler.cpp).
#include "Files/Debug/Profiler.h"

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

namespace {

// Indexed by the value of OS_GetType, so the order is fixed. DumpToFile accepts 0 to 18 and prints
// "?" for other values; a new name needs that bound raised with it.
constexpr const char* kPlatformNames[19] = {
    "Win32", "MacOSX", "PSP", "iOS", "Android", "Symbian", "Linux", "WindowsPhone", "Tizen", "Windows8Native",
    "WiiU", "3DS", "PSVita", "BB10", "PS4", "XboxOne", "PS3", "Xbox360", "Windows UWP",
};

// Each field goes through a real value, which holds every 32-bit integer exactly; the buffer type
// then decides how it is written.
void WriteValue(IBuffer* buffer, int32_t type, double value) {
  RValue v = RValue_MakeReal(value);
  buffer->Write(type, &v);
}

// An engine section's name is built in scratch, so it lasts only until the next call with the same
// scratch; the other names are pointers into existing tables. A key without a name gives "<?>",
// never null.
const char* NameOf(ProfilerState& p, uint32_t key, char* scratch, size_t size) {
  const int32_t kind = CProfiler::KindOf(key), id = CProfiler::IdOf(key);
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

void CProfiler::Init(const char* dumpFile, int32_t dumpInterval) {
  // The dump routine is handed over only with a file name; without one the data leaves through
  // WriteToBuffer.
  Start(dumpFile == nullptr && !g_LayerMode, dumpInterval, dumpFile ? &DumpToFile : nullptr);
  if (!dumpFile) return;
  ProfilerState& p = State();
  if (std::strchr(dumpFile, '/') || std::strchr(dumpFile, '\\')) {
    p.dumpFile = dumpFile;
  } else {
    char path[1024];
    // A bare name goes to the save folder. If no path can be made, the emptied buffer makes the
    // next line fall back to the name as given.
    if (File_SavePath(path, sizeof path, dumpFile) < 0) path[0] = '\0';
    p.dumpFile = path[0] ? path : dumpFile;
  }
  p.hasDumpFile = true;
}

void CProfiler::WriteToBuffer(IBuffer* buffer) {
  ProfilerState& p = State();
  if (!buffer) return;
  // Inside a frame, or before the first one, the block is a lone 0. This return skips the Reset at
  // the end, so what was gathered stays for a later reply.
  if (p.inFrame || p.frameCount == 0) {
    WriteValue(buffer, BUFFER_S32, 0);
    return;
  }
  WriteValue(buffer, BUFFER_S32, p.frameCount);
  // The dump labels the same quotients as milliseconds: a total of 16700 is sent as 16.7.
  WriteValue(buffer, BUFFER_F32, double(float(p.totalFrame) / 1000.0f));
  WriteValue(buffer, BUFFER_F32, double(float(p.totalStep) / 1000.0f));
  WriteValue(buffer, BUFFER_F32, double(float(p.totalWall) / 1000.0f));
  const int32_t n = int32_t(p.nodes.size());
  WriteValue(buffer, BUFFER_S32, n);
  // The count is written even when it is 1, but node records follow only for 2 or more, and a
  // reader has to apply the same test.
  if (n > 1) {
    for (const ProfilerNode& node : p.nodes) {
      WriteValue(buffer, BUFFER_U32, CProfiler::WireKey(node.key));
      WriteValue(buffer, BUFFER_U32, uint32_t(node.calls));
      WriteValue(buffer, BUFFER_U32, uint32_t(node.totalTime));
      WriteValue(buffer, BUFFER_S32, node.firstChild);
      WriteValue(buffer, BUFFER_S32, node.nextSibling);
    }
  }
  if (p.recording) {
    WriteValue(buffer, BUFFER_U32, 1);
    if (!p.samples.empty()) buffer->WriteBytes(p.samples.data(), 4, int64_t(p.samples.size()));
    // Samples are sent once: the next reply carries only those taken after this one.
    p.samples.clear();
  } else {
    WriteValue(buffer, BUFFER_U32, 0);
  }
  Reset();
}

void CProfiler::DumpToFile() {
  ProfilerState& p = State();
  if (!p.hasDumpFile) return;
  // Mode "w" empties the file, so it holds the latest dump alone.
  FILE* f = std::fopen(p.dumpFile.c_str(), "w");
  g_ReleaseConsole->Output("Dumping profile data to %s\n", p.dumpFile.c_str());
  if (!f) {
    g_ReleaseConsole->Output("...FAILED to open file\n");
    return;
  }
  // Built on the first dump and kept. The names are borrowed from the code entries, and an index
  // without an entry stays null, which NameOf turns into "<?>".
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
  // One function can have several nodes, one for each place in the call tree, and they are summed
  // by key: 3 calls taking 600 and 1 call taking 400 become 4 calls taking 1000. Node 0 is left
  // out.
  for (size_t i = 1; i < p.nodes.size(); ++i) {
    const ProfilerNode& n = p.nodes[i];
    auto it = std::find_if(totals.begin(), totals.end(), [&](const Total& t) { return t.key == n.key; });
    if (it == totals.end()) totals.push_back(Total{n.key, n.calls, n.totalTime});
    else it->calls += n.calls, it->time += n.totalTime;
  }
  // Longest total first; being stable, the sort leaves equal times in the order their keys were
  // first met.
  std::stable_sort(totals.begin(), totals.end(), [](const Total& a, const Total& b) { return a.time > b.time; });

  const double os = OS_GetType();
  const char* platform = os >= 0 && os <= 18 ? kPlatformNames[int(os)] : "?";
  // The newline in the format and the one Line adds leave an empty line below the title.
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
    // With a time of 50000, 100 frames and 200 calls, the row shows 0.500 ms a frame, 0.250 ms a
    // call and 2.000 calls a frame.
    const float perFrame = float(double(t.time) / double(p.frameCount) * kMilli);
    const float perCall = float(double(t.time) / double(t.calls) * kMilli);
    const float callsPerFrame = float(double(t.calls) / double(p.frameCount));
    Line(f, "%-50s %-12.3f %-12.3f %.3f", NameOf(p, t.key, scratch, sizeof scratch), double(perFrame),
         double(perCall), double(callsPerFrame));
  }
  std::fclose(f);
}

void CProfiler::Finish() {
  ProfilerState& p = State();
  if (p.initialised && p.dumping && p.hasDumpFile) DumpToFile();
}
