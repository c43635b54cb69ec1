// Saved games: snapshots of the whole running game in a buffer or a file of
// the save area, loaded at the start of the next frame step.
#pragma once

#include <cstdint>

// Writes the snapshot at the buffer's position; false when no buffer has the index.
bool Game_SaveToBuffer(int32_t index);
// Writes the snapshot as the whole file (save area).
void Game_Save(const char* name);
// Queues a copy of the buffer's snapshot; false (with a warning) when a load
// from a file waits already or no buffer has the index.
bool Game_QueueLoad(int32_t index);
// Reads the file (save area first, then the program folder) and queues it.
void Game_Load(const char* name);
bool Game_IsLoadQueued();
// Drops a queued load (game end).
void Game_ForgetQueuedLoad();
// Performs a game_load queued during the last frame. Nothing changes unless
// the header and every section read back whole.
void Game_PerformQueuedLoad();
// game_save, game_load, game_save_buffer, game_load_buffer.
void GameSave_RegisterFunctions();
