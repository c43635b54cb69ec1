// A small built-in variable table for tests of the loader and the
// variable-name registry: nine names at the indices 0..8.
#pragma once

#include "Files/Variable/Variable.h"

inline constexpr const char* kFixtureBuiltinVariables[] = {"x",      "y",     "image_index", "room",   "score",
                                                           "health", "lives", "mouse_x",     "mouse_y"};

// The table holds exactly these names ("score" is 4); Variable_BuiltIn_Clear empties it again.
inline void UseFixtureBuiltinVariables() {
  Variable_BuiltIn_Clear();
  for (const char* name : kFixtureBuiltinVariables) Variable_BuiltIn_Add(name, nullptr, nullptr);
}
