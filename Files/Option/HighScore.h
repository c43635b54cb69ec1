// The high-score table (ten names with their scores).
#pragma once

// Reads the table from its file (the first step of the family registration).
void HighScore_Load();
// Writes the table back (engine shutdown).
void HighScore_Save();
// Resets the ten entries to empty names and zero scores (engine start).
void HighScore_Clear();
