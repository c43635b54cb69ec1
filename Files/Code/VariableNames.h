// The variable-name registry: ids for variable names and names for ids.
// Built-in variables keep their table index (below 10000); every other name
// gets 100000 + its slot; VARI records marked built-in that no built-in
// variable has get 1000000 + index; "arguments" of the script object library
// is 10100000.
#pragma once

#include <cstdint>

constexpr int VARIABLE_ID_BASE = 100000;
constexpr int VARIABLE_ID_UNKNOWN_BUILTIN_BASE = 1000000;
constexpr int VARIABLE_ARGUMENTS_INDEX = 10000000;
constexpr int VARIABLE_ARGUMENTS_ID = VARIABLE_ID_BASE + VARIABLE_ARGUMENTS_INDEX;
// Slots of the instance-name array beyond this are refused (a bad data file).
constexpr int VARIABLE_MAX_INDEX = 1 << 20;

// Scope kinds of the VARI records and of Code_Variable_Name.
enum : int {
  VARIABLE_KIND_SELF = -1,
  VARIABLE_KIND_GLOBAL = -5,
  VARIABLE_KIND_BUILTIN = -6,
  VARIABLE_KIND_LOCAL = -7,
  VARIABLE_KIND_STATIC = -16,
};

// A new instance's or struct's script-object slot count (the game's instance
// variables).
extern int32_t g_InstanceVariableCount;

void Code_Variable_Init(int globalCount, int instanceCount, int localCount);
// The id of a VARI record's name (or a compiled game's instance name); below 0
// when the name cannot be registered (an index outside 0..VARIABLE_MAX_INDEX-1).
int Code_Variable_Add(const char* name, int kind, int index);
int Code_Variable_AddGlobal(const char* name);
int Code_Variable_FindAlloc(const char* name);
// Counts the changes of the name-to-id map (a name set or the map cleared): an
// id found by name stays the name's while the count does.
extern uint32_t g_VariableMapGeneration;
inline uint32_t Code_Variable_MapGeneration() { return g_VariableMapGeneration; }
int Code_Variable_Find(const char* name);
int Code_Variable_FindForObject(const void* object, const char* name);
const char* Code_Variable_Name(const char* codeName, int kind, int id);
// The FUNC chunk's local-variable section: `section` holds `length` bytes at file
// offset `sectionOffset`; name offsets are read through the loaded file. False
// (and a logged failure) when the section is malformed.
bool Code_Variable_LoadLocalNames(const uint8_t* section, uint32_t length);
// Scope 0 global, 1 instance, 2 local, 4 any.
int Code_Variable_Lookup(const char* name, int scope);
void Code_Variable_Free();

// The global-name list of the compiled game (declaration order).
void Code_Variable_AddGlobalName(const char* name);
int Code_Variable_GlobalNameCount();
const char* Code_Variable_GlobalName(int i);
// Count of the instance-name array (one more than the highest slot set).
int Code_Variable_InstanceNameCount();
// The number of variable ids 100000 + i (i from 0) that names have now: the
// instance-name array's count, or the legacy global list's where that is
// longer (older data numbers every name there). Saved games hold the
// variables of these ids.
int Code_Variable_IdCount();

// Also empties what Init keeps (the legacy global list and the local-name
// tables); for tests and the fuzz target, which load many files in one process.
void Code_Variable_ResetForTests();
