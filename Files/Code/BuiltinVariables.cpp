/*
 * Keeps the built-in variables in a fixed array with a name map beside it, whose values are
 * indexes into that array. Adding appends to both, so ids follow the order of registration until
 * the table is cleared and numbering restarts at 0.
 */
#include "Files/Code/BuiltinVariables.h"

#include <cstring>

#include "Files/Code/Error.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

BuiltinVariable g_BuiltinVariables[BUILTIN_VARIABLE_MAX] = {};
int32_t g_BuiltinVariableCount = 0;
int32_t g_BuiltinVariableFirstGlobal = 0;

namespace {

using NameMap = CHashMap<char*, int32_t>;
NameMap* s_names = nullptr;

const char* NameOrNull(int index) {
  return index >= 0 && index < g_BuiltinVariableCount ? g_BuiltinVariables[index].name : nullptr;
}

}  // namespace

void Variable_BuiltIn_Add(const char* name, BuiltinVarGetter getter, BuiltinVarSetter setter, bool) {
  if (g_BuiltinVariableCount >= BUILTIN_VARIABLE_MAX) {
    ShowMessageUtf8("INTERNAL ERROR: Adding too many variables");
    return;
  }
  if (!s_names) s_names = new NameMap(128);
  BuiltinVariable& e = g_BuiltinVariables[g_BuiltinVariableCount];
  MEM_FREE(e.name);
  e.name = String_Duplicate(name ? name : "");
  e.getter = getter;
  e.setter = setter;
  e.canSet = setter != nullptr;
  // The map gets the entry's own copy of the name as its key, so the caller's text may go away
  // after the call.
  s_names->Insert(e.name, g_BuiltinVariableCount);
  g_BuiltinVariableCount++;
}

int32_t Variable_BuiltIn_Find(const char* name) {
  if (!s_names || !name) return -1;
  // FindIndex gives a position inside the map, not the id; the id is the value stored there.
  const int i = s_names->FindIndex(const_cast<char*>(name));
  return i < 0 ? -1 : s_names->At(i).value;
}

const char* Variable_BuiltIn_GetName(int32_t index) {
  const char* n = NameOrNull(index);
  return n ? n : "<unknown built-in variable>";
}

void Variable_BuiltIn_ClearTable() {
  for (BuiltinVariable& e : g_BuiltinVariables) {
    MEM_FREE(e.name);
    e = BuiltinVariable{};
  }
  g_BuiltinVariableCount = 0;
  g_BuiltinVariableFirstGlobal = 0;
  delete s_names;
  s_names = nullptr;
}
