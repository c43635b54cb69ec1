// The built-in variable table: every variable that scripts read and write and
// that the engine implements is one entry {name, getter, setter, can set},
// found by name through a text-keyed map; the index is the id. The
// variables' owners register their entries at start-up, as the built-in
// functions are registered with their table.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CInstance;

// The accessors of every built-in variable. The array index is
// VARIABLE_NO_INDEX when the script gave none. A getter writes a complete value
// into out; a setter only reads the value (it takes its own references).
using BuiltinVarGetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* out);
using BuiltinVarSetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* value);

constexpr int32_t VARIABLE_NO_INDEX = INT32_MIN;
constexpr int32_t BUILTIN_VARIABLE_MAX = 500;
// Ids from here up are user variables (slot ids).
constexpr int32_t VARIABLE_USER_ID_FIRST = 10000;

struct BuiltinVariable {
  char* name;  // memory-manager copy
  BuiltinVarGetter getter;
  BuiltinVarSetter setter;
  bool canSet;
};

// The table: entries [0, count); ids below the first global are instance variables.
extern BuiltinVariable g_BuiltinVariables[BUILTIN_VARIABLE_MAX];
extern int32_t g_BuiltinVariableCount;
extern int32_t g_BuiltinVariableFirstGlobal;

// At 500 entries shows "INTERNAL ERROR: Adding too many variables" and adds nothing.
void Variable_BuiltIn_Add(const char* name, BuiltinVarGetter getter, BuiltinVarSetter setter, bool flag = false);
int32_t Variable_BuiltIn_Find(const char* name);
// "<unknown built-in variable>" outside [0, count).
const char* Variable_BuiltIn_GetName(int32_t index);
// Frees the names and empties the table and its name map.
void Variable_BuiltIn_ClearTable();
