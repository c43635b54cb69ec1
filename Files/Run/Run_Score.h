// The high-score table.
#pragma once

// Reads the table from its file (the first step of the family registration).
void HighScore_Load();
void HighScore_Save();
// The ten entries back to empty names and zero scores.
void HighScore_Clear();
