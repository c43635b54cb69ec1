// Registration tables of built-in families: one row per built-in, added in
// table order (the order fixes the row indices).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Code/Function.h"

struct BuiltinRow {
  const char* name;
  BuiltinRoutine routine;
  int32_t argCount;  // -1: any number
};

template <size_t N>
inline void Function_AddRows(const BuiltinRow (&rows)[N]) {
  for (const BuiltinRow& row : rows) Function_Add(row.name, row.routine, row.argCount);
}
