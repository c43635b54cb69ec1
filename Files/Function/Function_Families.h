// The registrars of the built-in families of the language: each adds its
// rows to the built-in function table in its fixed order. The start-up's
// family list (InitTSLFunctions) calls them in turn.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"

// One row of a family's registration table.
struct BuiltinRow {
  const char* name;
  BuiltinRoutine routine;
  int32_t argCount;  // -1: any number
};

// Adds the rows in order.
template <size_t N>
inline void Function_AddRows(const BuiltinRow (&rows)[N]) {
  for (const BuiltinRow& row : rows) Function_Add(row.name, row.routine, row.argCount);
}

// Math, random, string, array, type, conversion and method built-ins (133 rows).
void Function_Math_Register();
// Events, external calls, debug output, alarms, variables, collector, dates,
// game speed and extension options.
void Function_Misc_Register();
