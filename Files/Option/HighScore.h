// The high-score table: the ten best scores with their players' names, kept
// in "hiscore.dat" in the save area, and the display settings of the table
// view (stored for scripts; the view itself shows nothing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int32_t HIGHSCORE_COUNT = 10;
// Longest name the file may hold; a longer length ends the reading.
constexpr uint32_t HIGHSCORE_MAX_NAME = 256;

// Reads the table from its file (the first step of the family registration).
void HighScore_Load();
// Writes the table back when it changed (engine shutdown).
void HighScore_Save();
// Every entry gets the default name and score 0; the changed flag stays.
void HighScore_Clear();
// Engine start: clears the table.
void HighScore_Init();
// Inserts the entry above the first lower score; nothing when none is lower.
void HighScore_Add(const char* name, int32_t score);
// Positions 1 to 10; outside them, no name and score 0.
const char* HighScore_GetName(int32_t position);
int32_t HighScore_GetScore(int32_t position);
bool HighScore_Changed();

// The file's reader and writer, by full path.
void HighScore_ReadFile(const char* path);
void HighScore_WriteFile(const char* path);
// Reads the table from the bytes of a file (what is whole of it).
void HighScore_ReadBytes(const uint8_t* bytes, size_t size);

// The default name of empty entries ("<nobody>" at first).
void HighScore_SetDefaultName(const char* name);

// Display settings of the table view.
struct HighScoreDisplay {
  int32_t background = -1;
  bool border = true;
  uint32_t colours[3] = {0x00F0FBFFu, 0x000000FFu, 0x00000000u};  // 0xBBGGRR
  std::string fontName = "Times New Roman";
  double fontSize = 12;
};
HighScoreDisplay& HighScore_Display();

// Frees the names and settings (tests and shutdown).
void HighScore_Free();
