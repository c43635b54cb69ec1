/*
 * Stands in for a game's compiled code and builds script chunks for the loader. Attach hands the
 * engine a descriptor of the event table; each event function then records its call in g_Calls and
 * runs the body a test put in g_Bodies. These globals are shared by all tests of a program, so
 * ResetEngine clears them together with the engine's tables and error state.
 */
#include "support/CompiledGameFixture.h"

#include <cstring>

#include "Files/Code/Code.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Script/Script.h"
#include "Platform/EngineSettings.h"

namespace fixture {

StackTraceRecord* g_StackTraceHead = nullptr;
std::vector<Call> g_Calls;
Body g_Bodies[kEventCount];

namespace {

// The call is recorded before the body runs, so it is listed even if the body throws. The record
// keeps the caller's pointers and copies no values, so result and args are only good for as long
// as the caller keeps them.
template <int32_t Code>
void Event(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args) {
  CompiledFunctionFrame frame(g_Events[Code].name, self);
  g_Calls.push_back(Call{Code, self, other, result, argc, args});
  if (g_Bodies[Code]) g_Bodies[Code](frame, self, other, result, argc, args);
}

CompiledCodeId s_codeIds[kEventCount] = {
    {"tsl_Room_Room1_Create", 100000},        {"tsl_Object_obj_line_Create_0", 100001},
    {"tsl_Object_obj_line_Step_2", 100002},   {"tsl_Script_foo", 100003},
    {"bar", 100004},
};

}  // namespace

// The order must follow the enum, because Event<Code> looks up its name and body by Code. The
// extra null row ends the table and is not in eventCount.
CompiledEventEntry g_Events[kEventCount + 1] = {
    {"tsl_Room_Room1_Create", &Event<kRoomCreate>, &s_codeIds[0]},
    {"tsl_Object_obj_line_Create_0", &Event<kLineCreate>, &s_codeIds[1]},
    {"tsl_Object_obj_line_Step_2", &Event<kLineEndStep>, &s_codeIds[2]},
    {"tsl_Script_foo", &Event<kScriptFoo>, &s_codeIds[3]},
    {"bar", &Event<kScriptBar>, &s_codeIds[4]},
    {nullptr, nullptr, nullptr},
};

void Describe(CompiledGameDescriptor* out) {
  *out = CompiledGameDescriptor{};
  out->eventCount = kEventCount;
  out->events = g_Events;
  out->stackTraceHead = &g_StackTraceHead;
}

void Attach() {
  // Static, so that the descriptor outlives this call while the game is attached.
  static CompiledGameDescriptor d;
  Describe(&d);
  CompiledGame_Attach(&d);
  g_Calls.clear();
  for (Body& b : g_Bodies) b = nullptr;
  g_StackTraceHead = nullptr;
}

void ResetEngine() {
  Script_Free();
  Code_Free();
  Function_Free();
  Function_SetExtensionFind(nullptr);
  CompiledGame_Detach();
  g_Calls.clear();
  for (Body& b : g_Bodies) b = nullptr;
  g_StackTraceHead = nullptr;
  g_ErrorSuppress = false;
  g_ErrorRaised = false;
  g_ErrorServices = ErrorServices{};
  g_CurrentEventType = 0;
  g_CurrentEventNumber = 0;
  g_CurrentObjectIndex = 0;
  g_CurrentActionNumber = 0;
  g_CurrentShaderName = nullptr;
  g_CurrentShaderIsFragment = false;
  g_UnhandledExceptionHandler = RValue{{0}, 0, VALUE_UNDEFINED};
  Error_ResetEndedFlag();
  g_ErrorOccurred = false;
  g_HeadlessRun = false;
  g_ErrorDialogsEnabled = true;
  g_CodeExecutionEnabled = true;
  g_AbortOnAllErrors = false;
}

}  // namespace fixture

namespace fixture {

namespace {
std::vector<uint8_t> s_data;

void PutU32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = uint8_t(v >> (8 * i));
}
}  // namespace

// Example with one script "foo": the payload starts at 8, its entry at 16, the length word at 24
// and the text at 28. The data ends at 32, so the chunk size is 24.
std::vector<uint8_t> BuildScriptData(const std::vector<ScriptEntry>& scripts, size_t* chunkOffset,
                                     size_t* chunkSize) {
  // Layout: 8 bytes of chunk header, the payload {count, offsets}, the entries, the names.
  std::vector<uint8_t> d(8, 0);
  d[0] = 'S'; d[1] = 'C'; d[2] = 'P'; d[3] = 'T';
  const size_t payload = d.size();
  const size_t count = scripts.size();
  d.resize(payload + 4 + 4 * count + 8 * count, 0);
  PutU32(d, payload, uint32_t(count));
  std::vector<size_t> nameAt(count, 0);
  for (size_t i = 0; i < count; ++i) {
    if (!scripts[i].present || !scripts[i].name) continue;
    nameAt[i] = d.size();
    const char* n = scripts[i].name;
    const uint32_t length = uint32_t(std::strlen(n));
    d.resize(d.size() + 4);
    PutU32(d, nameAt[i], length);
    // Copies the terminating zero too, though the length word does not count it.
    d.insert(d.end(), n, n + length + 1);
  }
  for (size_t i = 0; i < count; ++i) {
    size_t entry = payload + 4 + 4 * count + 8 * i;
    if (!scripts[i].present) continue;
    PutU32(d, payload + 4 + 4 * i, uint32_t(entry));
    PutU32(d, entry, nameAt[i] ? uint32_t(nameAt[i] + 4) : 0u);  // the text, after its length word
    PutU32(d, entry + 4, scripts[i].codeRef);
  }
  // Written last, since the names have made the data grow.
  PutU32(d, 4, uint32_t(d.size() - payload));
  *chunkOffset = payload;
  *chunkSize = d.size() - payload;
  return d;
}

bool LoadScripts(const std::vector<ScriptEntry>& scripts) {
  size_t offset = 0, size = 0;
  // The table is emptied before s_data, which it was loaded from, is replaced.
  Script_Free();
  s_data = BuildScriptData(scripts, &offset, &size);
  return Script_LoadChunk(s_data.data(), s_data.size(), offset, size);
}

}  // namespace fixture
