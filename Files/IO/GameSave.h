// Saved games as the frame step sees them.
#pragma once

// Performs a game_load queued during the last frame.
void Game_PerformQueuedLoad();
