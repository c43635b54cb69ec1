// The high-score table (ten names with their scores).
#pragma once

// Resets the ten entries to empty names and zero scores (engine start).
void HighScore_Clear();
