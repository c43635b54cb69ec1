// Functions of shared objects defined and called by scripts, through dlopen
// and dlsym. The engine resolves the library's path (inside the program folder
// only) before it reaches this layer, and converts the script values.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t DLL_MAX_ARGUMENTS = 16;
constexpr int32_t DLL_TYPE_REAL = 0;
constexpr int32_t DLL_TYPE_STRING = 1;

// One argument: the text for a string argument, the real otherwise.
struct DLLArgument {
  double real = 0.0;
  const char* text = "";
};

// What a call gives: a text or a real, by the defined result type.
struct DLLResult {
  int32_t type = DLL_TYPE_REAL;
  double real = 0.0;
  std::string text;
};

// Defines a function: the shared object's path (already resolved), the
// symbol, the calling convention (ignored on this platform), the result type
// and argCount argument types (at most 16; more than four only when all are
// reals). Gives the function's id, or -1; a refused shape is named on the
// main console. A symbol whose name holds "RegisterCallbacks" is called once,
// at its definition, with the four callbacks of DLL_SetCallbacks.
int32_t DLL_Define(const char* path, const char* name, int32_t convention, int32_t resultType, int32_t argCount,
                   const int32_t* argTypes);
// The number of arguments and the type of argument i of a defined function
// (0 and DLL_TYPE_REAL for an unknown id or index).
int32_t DLL_ArgumentCount(int32_t id);
int32_t DLL_ArgumentType(int32_t id, int32_t i);
// Calls a defined function with its DLL_ArgumentCount(id) arguments. False for
// an unknown id.
bool DLL_Call(int32_t id, const DLLArgument* args, DLLResult* result);
// Unloads the shared object at the path (compared as given) and forgets every
// function defined from it; their ids are not given out again.
void DLL_FreeByName(const char* path);
// The engine functions handed to a library's registration function, in order:
// post an asynchronous event, create a map with pairs, add a real to a map,
// add a text to a map.
void DLL_SetCallbacks(void* postEvent, void* createMap, void* addReal, void* addText);
// Unloads everything (shutdown and tests).
void DLL_FreeAll();
