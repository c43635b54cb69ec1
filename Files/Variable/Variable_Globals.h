// The game-wide values that belong to the built-in variables themselves:
// score, lives and health with their captions, the transition kind, the
// relative flag of drag-and-drop actions and the working directory.
#pragma once

#include <cstdint>
#include <string>

struct RefString;
struct RValue;

extern int32_t g_Score;
extern int32_t g_Lives;
extern double g_Health;
extern bool g_ShowScore;
extern bool g_ShowLives;
extern bool g_ShowHealth;
// Raised by a write to show_score; saved games record it.
extern bool g_CaptionsSet;
// Caption texts (one reference each; null for none).
extern RefString* g_CaptionScore;
extern RefString* g_CaptionLives;
extern RefString* g_CaptionHealth;
extern int32_t g_CursorSprite;
extern int32_t g_TransitionKind;
// The relative flag of the drag-and-drop action that runs.
extern bool g_ArgumentRelative;
// The working directory (the folder of the game file, with its separator), or "".
extern std::string g_WorkingDirectory;

// The starting values of a game: score 0, lives -1, health 100, show_score on,
// the others off, cursor -1, transition 0 and the three captions.
void Variable_ResetGameValues();
// Releases the caption texts.
void Variable_FreeGameValues();
// Computes the working directory from the game file path once.
void Variable_InitWorkingDirectory();
// Forgets the working directory (between passes of the restart loop).
void Variable_ResetWorkingDirectory();
// out becomes a string value of the path ending in a separator ('/' appended
// unless it ends in '/' or '\\'; an empty path gives "/").
void Variable_MakeFolderValue(RValue* out, const char* path);
