// The built-in function table: every function that scripts call and that the
// engine implements is one row, found by name at load time and called by
// its row index afterwards.
#pragma once

#include <cstdint>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RValue.h"

class CInstance;

// Every built-in: fills *result from argc values at args.
using BuiltinRoutine = void (*)(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The signature of every built-in of every family (a BuiltinRoutine):
// `TESSARO_BUILTIN(F_name) { ... }` defines one, `TESSARO_BUILTIN(F_name);`
// declares it.
#define TESSARO_BUILTIN(fn) void fn(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

constexpr int32_t BUILTIN_NAME_SIZE = 64;
constexpr int32_t FUNCTION_ID_SCRIPT = 100000;     // + script index
constexpr int32_t FUNCTION_ID_EXTENSION = 500000;  // + extension function index

struct BuiltinFunction {
  char name[BUILTIN_NAME_SIZE];  // first member: readers of g_RunningBuiltin use it as the name
  BuiltinRoutine routine;
  int32_t argCount;  // -1: any number (informational only)
  int32_t id;        // -1 when registered
};

// The row of the built-in that is running now, or null; set around every call.
extern BuiltinFunction* g_RunningBuiltin;
// 1: the guarded variants of the switchable built-ins are bound; 0: the unguarded ones.
extern uint8_t g_GuardedBuiltins;

// The name of the running built-in, or "" when none runs (for argument error texts).
inline const char* Function_RunningName() { return g_RunningBuiltin ? g_RunningBuiltin->name : ""; }

// Registration (start-up) and rebinding.
void Function_Add(const char* name, BuiltinRoutine routine, int32_t argCount, bool unused = false);
void Function_Replace(const char* name, BuiltinRoutine routine);
void Function_GetInfo(int32_t index, const char** name, BuiltinRoutine* routine, int32_t* argCount);
int32_t Function_GetCount();
// The row of an index, or null outside the table.
BuiltinFunction* Function_GetRow(int32_t index);
void Function_Free();

// Registers the unguarded twin of a switchable row (after the row itself):
// SetReleaseMode(0) binds the twin, SetReleaseMode(1) the routine the row had.
void Function_AddUnguarded(const char* name, BuiltinRoutine unguarded);
void SetReleaseMode(bool guarded);

// Finds a function id by name: scripts first (100000 + index), then extension
// functions (500000 + index), then built-in rows. False and id -1 when none.
bool Code_Function_Find(const char* name, int32_t* id);

// The extension functions' lookup by name (their index, or -1); set by the
// extension system, none until then.
using ExtensionFunctionFind = int32_t (*)(const char* name);
void Function_SetExtensionFind(ExtensionFunctionFind find);
// The call of extension function `id` (500000 and up) with argc values; false
// when no such function is available (nothing was called). Set by the
// extension system; until then every extension call reports that.
using ExtensionFunctionCall = bool (*)(int32_t id, RValue* result, CInstance* self, CInstance* other, int32_t argc,
                                       RValue* args);
void Function_SetExtensionCall(ExtensionFunctionCall call);
bool Function_CallExtension(int32_t id, RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Calls built-in row `index` for compiled code with argc argument pointers.
// An index outside the table (an unresolved reference) is reported as an error
// and nothing is called.
RValue* Function_CallBuiltin(CInstance* self, CInstance* other, RValue* result, int32_t argc, int32_t index,
                             RValue** args);

// Sets g_RunningBuiltin (and the argument readers' name) for a scope and puts
// the previous row back on exit, also when an exception passes.
class RunningBuiltinScope {
 public:
  explicit RunningBuiltinScope(BuiltinFunction* row) : m_saved(g_RunningBuiltin), m_savedName(g_RunningBuiltinName) {
    g_RunningBuiltin = row;
    g_RunningBuiltinName = row ? row->name : nullptr;
  }
  ~RunningBuiltinScope() {
    g_RunningBuiltin = m_saved;
    g_RunningBuiltinName = m_savedName;
  }
  RunningBuiltinScope(const RunningBuiltinScope&) = delete;
  RunningBuiltinScope& operator=(const RunningBuiltinScope&) = delete;

 private:
  BuiltinFunction* m_saved;
  const char* m_savedName;
};
