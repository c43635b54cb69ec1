// Extension packages: their loading, preparation, initialisers and
// finalisers.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

// The "EXTN" chunk handler (false fails the load).
bool Extension_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
// Defines the packages' constants and functions; false fails the game's preparation.
bool Extension_Prepare();
// Run every package's initialiser / finaliser; false on failure.
bool Extension_RunInitialisers();
bool Extension_RunFinalisers();
// Calls the extension function with the given id (500000 and up) with argc
// values; false when no such function is available (nothing was called).
bool Extension_Call(int32_t id, RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
