// The game options: the OPTN chunk's record of window, display, audio and
// error switches and the game's named constants.
#pragma once

#include <cstdint>

struct GameOptions {
  bool FullScreen = false;
  bool UseNewAudio = false;  // audio system for the sound chunks (not reset by the defaults)
  bool ShowCursor = true;
  bool AltEnterTogglesFullScreen = true;
  bool AbortOnAllErrors = false;
  // The named constants, in chunk order.
  int32_t ConstantCount = 0;
  char** ConstantNames = nullptr;
};
extern GameOptions g_GameOptions;

// The defaults, set before the chunks are read.
void Option_SetDefaults();
// The "OPTN" chunk handler (its result is not looked at).
bool Option_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
