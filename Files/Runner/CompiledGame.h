// The records through which the compiled game is linked to the engine.
#pragma once

#include <cstdint>

struct CompiledVarRef {
  const char* name;  // null ends the list
  int32_t id;        // -1 until linked
};

struct CompiledBuiltinRef {
  const char* name;  // null ends the list
  int32_t index;     // -1 until linked
};

struct CompiledEventEntry {
  const char* name;
  void* function;
  int32_t* codeIdRecord;  // {code id, function id}; may be null
};

struct CompiledGameDescriptor {
  const uint8_t* embeddedData;  // always null here: the file is read
  uint32_t embeddedSize;
  int32_t globalCount;
  int32_t instanceCount;
  int32_t eventCount;
  CompiledVarRef* variables;
  CompiledBuiltinRef* builtins;
  CompiledEventEntry* events;
  void* stackTraceHead;
};

// The compiled game's descriptor, or null (tests without a game).
extern CompiledGameDescriptor* g_pCompiledGame;

// Step 2 of the full pass: the variable registry from the descriptor's counts and names.
void GameData_RegisterCompiledVariables();
// After the chunk walk: variable references get their ids, built-in references
// their function indices, event records their function ids. False when a
// built-in reference names no built-in (logged "Unable to find function %s").
bool GameData_LinkCompiledGame();
