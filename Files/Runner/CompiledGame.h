// Linking the compiled game to the engine at load: its records are those of
// Files/Code/CompiledGame.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Code/CompiledGame.h"

// Whether the data file is the game the attached table was compiled for: its
// code chunk (`chunk` with `length` bytes; null when the file has none) lists
// as many entries as the table, each named as the table's entry at its index.
bool GameData_CompiledGameMatches(const uint8_t* chunk, uint32_t length, const uint8_t* data, size_t size);
// The first pass's decision, before the code chunk is read: the attached
// compiled game stays attached only to the data file it matches; any other
// file runs all its code as bytecode, which the debug console says once.
void GameData_BindCompiledGame(const uint8_t* chunk, uint32_t length, const uint8_t* data, size_t size);

// Step 2 of the full pass: the variable registry from the descriptor's counts and names.
void GameData_RegisterCompiledVariables();
// After the chunk walk: variable references get their ids, built-in references
// their function indices, event records their function ids. False when a
// built-in reference names no built-in (logged "Unable to find function %s").
bool GameData_LinkCompiledGame();
