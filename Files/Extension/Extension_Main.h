// Extension packages: the "EXTN" chunk's tree, the lookups by name, the
// table of callable extension functions, and the initialiser and finaliser
// runs of game start and end.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;
class CExtensionPackage;
class CExtensionFunction;

// The "EXTN" chunk handler (false fails the load).
bool Extension_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
// The id of the first function of that name (packages, files, functions in
// order), -1 when none.
int32_t Extension_FindFunctionId(const char* name);
// The first function of the package with that name, or null.
CExtensionFunction* Extension_FindFunction(const CExtensionPackage* package, const char* name);
// The package table (entries may be null).
int32_t Extension_PackageCount();
CExtensionPackage* Extension_GetPackage(int32_t i);
// Defines every extension function as a function of its shared object in the
// program folder; always true.
bool Extension_Prepare();
// Calls extension function `id` (0 and up); false when no function has that
// id. A function that could not be defined, a call with the wrong argument
// count and a call under "-ext" leave the result at real 0.
bool Extension_CallByIndex(int32_t id, int32_t argc, RValue* args, RValue* result);
// Run every package's initialiser / finaliser; false on failure.
bool Extension_RunInitialisers();
bool Extension_RunFinalisers();
// Calls the extension function with the engine-wide id (500000 and up) with
// argc values; false when no such function is available (nothing was called).
bool Extension_Call(int32_t id, RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
