// Linking the compiled game to the engine at load: its records are those of
// Files/Code/CompiledGame.h.
#pragma once

#include "Files/Code/CompiledGame.h"

// Step 2 of the full pass: the variable registry from the descriptor's counts and names.
void GameData_RegisterCompiledVariables();
// After the chunk walk: variable references get their ids, built-in references
// their function indices, event records their function ids. False when a
// built-in reference names no built-in (logged "Unable to find function %s").
bool GameData_LinkCompiledGame();
