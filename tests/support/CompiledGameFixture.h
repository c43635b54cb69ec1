// A small compiled game for tests: an event table whose functions keep a
// stack-trace frame like the game's own and run a body the test sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Files/Code/CompiledGame.h"

namespace fixture {

// Code indices of the fixture's event table.
enum : int32_t {
  kRoomCreate = 0,      // "tsl_Room_Room1_Create"
  kLineCreate = 1,      // "tsl_Object_obj_line_Create_0"
  kLineEndStep = 2,     // "tsl_Object_obj_line_Step_2"
  kScriptFoo = 3,       // "tsl_Script_foo"
  kScriptBar = 4,       // "bar"
  kEventCount = 5,
};

struct Call {
  int32_t code;
  CInstance* self;
  CInstance* other;
  RValue* result;
  int32_t argc;
  RValue** args;
};

// The body each event function runs inside its stack-trace frame (may be empty).
using Body = std::function<void(StackTraceFrame& frame, CInstance* self, CInstance* other, RValue* result,
                                int32_t argc, RValue** args)>;

extern StackTraceRecord* g_StackTraceHead;
extern std::vector<Call> g_Calls;
extern Body g_Bodies[kEventCount];
extern CompiledEventEntry g_Events[kEventCount + 1];

// The descriptor of the fixture game (builtinRefs may be set by the test).
void Describe(CompiledGameDescriptor* out);
// Attaches the fixture game with empty bodies and no recorded calls.
void Attach();
// Empties every engine table these tests fill and resets the error state.
void ResetEngine();

}  // namespace fixture

namespace fixture {

// One script of a SCPT chunk built in code: an absent entry is a hole (entry
// offset 0); a null name gives name offset 0.
struct ScriptEntry {
  bool present;
  const char* name;
  uint32_t codeRef;
};

// Lays out a data file holding a SCPT chunk with these scripts.
std::vector<uint8_t> BuildScriptData(const std::vector<ScriptEntry>& scripts, size_t* chunkOffset,
                                     size_t* chunkSize);
// Builds the data (kept alive by the fixture, as the loaded data file is)
// and loads its chunk into the script table.
bool LoadScripts(const std::vector<ScriptEntry>& scripts);

}  // namespace fixture
