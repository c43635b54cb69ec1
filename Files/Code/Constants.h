// Named constants: the built-in names with their values, the constants of
// extensions and of the game options; looked up by name at run time.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

void Code_Constant_Init();
void InitQuboConstants();
void Code_Constant_Add(const char* name, const RValue* value, bool readOnly);
void Code_Constant_AddReal(const char* name, double value);
bool Code_Constant_IsValidName(const char* text);
bool Code_Constant_AddDefinition(const char* name, const char* value);
// The game's own constant names (from its options), each defined as 0; false
// at the first name that is not valid.
bool Code_Constant_Prepare(int32_t count, char* const* names);
// Any ASCII case, newest first; the value in place (valid until the next append).
RValue* Code_Constant_Find(const char* name);
// The value of the constant of exactly that name; -1 and false when there is none.
bool Code_Constant_GetValue(const char* name, RValue* out);
void Code_Constant_Free();
void Code_Constant_OnLoad();
int Code_Constant_Count();
// The name and value of constant i (0 .. count - 1); false outside the list.
bool Code_Constant_GetEntry(int index, const char** name, const RValue** value);

