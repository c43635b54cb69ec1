// Functions of shared objects defined and called by scripts. Shared objects
// load from the program folder only; a name that leaves it is refused.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

constexpr int32_t DLL_MAX_ARGUMENTS = 16;
constexpr int32_t DLL_TYPE_REAL = 0;
constexpr int32_t DLL_TYPE_STRING = 1;

// Defines a function: the shared object (a name in the program folder; a name
// ending in ".dll" that is missing is also looked for with ".so"), the
// symbol, the calling convention (ignored on this platform), the result type
// and argCount argument types. Gives the function's id, or -1.
int32_t DLL_Define(const char* library, const char* name, int32_t convention, int32_t resultType, int32_t argCount,
                   const int32_t* argTypes);
// Calls a defined function with argc values (read by the defined types; a
// missing value reads as real 0). False for an unknown id.
bool DLL_Call(int32_t id, int32_t argc, const RValue* args, RValue* result);
// Unloads the shared object and forgets every function defined from it.
void DLL_Free(const char* library);
// Unloads everything (shutdown and tests).
void DLL_FreeAll();
