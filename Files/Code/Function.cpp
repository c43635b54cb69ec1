// The built-in function table and the call of a row from compiled code.
#include "Files/Code/Function.h"

#include <cstring>
#include <memory>
#include <vector>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Script/Script.h"
#include "Files/Code/RefString.h"
#include "Platform/MemoryManager.h"

// Keeps the built-ins as an array of rows filled by Function_Add and calls a row by its index.
// Names serve lookup and rebinding, where the first row of a name wins, while indices stay fixed
// because rows are only appended until the whole table is freed. Growing the array may move it,
// which leaves row pointers taken earlier stale, g_RunningBuiltin included. Function_CallBuiltin
// gathers the arguments into one block, publishes the row as the running one and then enters its
// routine.
BuiltinFunction* g_RunningBuiltin = nullptr;
uint8_t g_GuardedBuiltins = 1;

namespace {

constexpr int32_t kGrowRows = 500;
constexpr int32_t kStackArgs = 16;

BuiltinFunction* s_rows = nullptr;
int32_t s_count = 0;
int32_t s_capacity = 0;
ExtensionFunctionFind s_extensionFind = nullptr;
ExtensionFunctionCall s_extensionCall = nullptr;

struct SwitchableRow {
  char name[BUILTIN_NAME_SIZE];
  BuiltinRoutine guarded;
  BuiltinRoutine unguarded;
};
// Entries refer to their row by name, not by pointer, so they stay valid when s_rows moves.
std::vector<SwitchableRow> s_switchable;

BuiltinFunction* FindRow(const char* name) {
  if (!name) return nullptr;
  for (int32_t i = 0; i < s_count; ++i)
    if (std::strcmp(s_rows[i].name, name) == 0) return &s_rows[i];
  return nullptr;
}

void CopyName(char (&dst)[BUILTIN_NAME_SIZE], const char* name) {
  // Keeps at most 63 characters plus the final zero; null becomes an empty name. A longer name is
  // cut, so FindRow does not match its full text.
  size_t n = name ? strnlen(name, BUILTIN_NAME_SIZE - 1) : 0;
  if (n) std::memcpy(dst, name, n);
  dst[n] = '\0';
}

}  // namespace

void Function_Add(const char* name, BuiltinRoutine routine, int32_t argCount, bool) {
  // Capacity grows in steps of 500, so the 501st row triggers a new allocation.
  if (s_count >= s_capacity) {
    s_capacity += kGrowRows;
    s_rows = static_cast<BuiltinFunction*>(MEM_REALLOC(s_rows, sizeof(BuiltinFunction) * size_t(s_capacity)));
  }
  BuiltinFunction& row = s_rows[s_count++];
  std::memset(&row, 0, sizeof row);
  CopyName(row.name, name);
  row.routine = routine;
  row.argCount = argCount;
  row.id = -1;
}

void Function_Replace(const char* name, BuiltinRoutine routine) {
  if (BuiltinFunction* row = FindRow(name)) row->routine = routine;
}

void Function_GetInfo(int32_t index, const char** name, BuiltinRoutine* routine, int32_t* argCount) {
  if (index < 0 || index >= s_count) return;
  if (name) *name = s_rows[index].name;
  if (routine) *routine = s_rows[index].routine;
  if (argCount) *argCount = s_rows[index].argCount;
}

int32_t Function_GetCount() { return s_count; }

BuiltinFunction* Function_GetRow(int32_t index) {
  return (index >= 0 && index < s_count) ? &s_rows[index] : nullptr;
}

void Function_Free() {
  if (s_rows) MEM_FREE(s_rows);
  s_rows = nullptr;
  s_count = 0;
  s_capacity = 0;
  // Leftover entries would let a later SetReleaseMode bind old routines to new rows of the same
  // name. The extension hooks stay set.
  s_switchable.clear();
  g_RunningBuiltin = nullptr;
}

void Function_AddUnguarded(const char* name, BuiltinRoutine unguarded) {
  BuiltinFunction* row = FindRow(name);
  if (!row) return;
  SwitchableRow entry{};
  CopyName(entry.name, name);
  // Whatever is bound now is taken as the guarded routine, so this has to run while the guarded
  // variant is in place.
  entry.guarded = row->routine;
  entry.unguarded = unguarded;
  s_switchable.push_back(entry);
}

void SetReleaseMode(bool guarded) {
  g_GuardedBuiltins = guarded ? 1 : 0;
  for (const SwitchableRow& s : s_switchable) Function_Replace(s.name, guarded ? s.guarded : s.unguarded);
}

void Function_SetExtensionFind(ExtensionFunctionFind find) { s_extensionFind = find; }

void Function_SetExtensionCall(ExtensionFunctionCall call) { s_extensionCall = call; }

bool Function_CallExtension(int32_t id, RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  return s_extensionCall && s_extensionCall(id, result, self, other, argc, args);
}

bool Code_Function_Find(const char* name, int32_t* id) {
  *id = -1;
  if (!name || !*name) return false;
  int32_t script = Script_Find(name);
  // Script 7 gives id 100007. Returning here lets a script hide an extension function or built-in
  // of the same name.
  if (script >= 0) {
    *id = FUNCTION_ID_SCRIPT + script;
    return true;
  }
  if (s_extensionFind) {
    int32_t ext = s_extensionFind(name);
    if (ext >= 0) {
      *id = FUNCTION_ID_EXTENSION + ext;
      return true;
    }
  }
  for (int32_t i = 0; i < s_count; ++i) {
    if (std::strcmp(s_rows[i].name, name) == 0) {
      *id = i;
      return true;
    }
  }
  return false;
}

RValue* Function_CallBuiltin(CInstance* self, CInstance* other, RValue* result, int32_t argc, int32_t index,
                             RValue** args) {
  BuiltinFunction* row = Function_GetRow(index);
  if (!row || !row->routine) {
    Error_Report("Unable to call built-in function: index %d is outside the built-in table (unresolved reference)",
                 index);
    return result;
  }
  if (argc < 0) argc = 0;
  // The copies are bitwise and take no references: strings and arrays stay
  // shared with the caller's values for the length of the call.
  // A call with fewer arguments than the row registers gets undefined for the
  // missing ones, so a routine never reads values the caller did not pass.
  const int32_t slots = row->argCount > argc ? row->argCount : argc;
  RValue local[kStackArgs];
  std::unique_ptr<RValue[]> spill;
  RValue* copies = local;
  // A row registered with 20 arguments but called with 3 needs 20 slots and goes to the heap. An
  // argCount of -1 loses to argc, so such a row gets exactly argc slots.
  if (slots > kStackArgs) {
    spill.reset(new RValue[size_t(slots)]);
    copies = spill.get();
  }
  for (int32_t i = 0; i < argc; ++i) std::memcpy(&copies[i], args[i], sizeof(RValue));
  for (int32_t i = argc; i < slots; ++i) {
    copies[i].v64 = 0;
    copies[i].flags = 0;
    copies[i].kind = VALUE_UNDEFINED;
  }
  RValue_Clear(result);
  // Must outlive the routine call below: when a built-in calls another one, the inner scope's exit
  // makes the outer name current again for error texts.
  RunningBuiltinScope running(row);
  // The routine receives the caller's argc, not slots, so it can tell an omitted argument from an
  // undefined one passed on purpose.
  row->routine(result, self, other, argc, copies);
  return result;
}
