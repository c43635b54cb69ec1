// The game options: the OPTN chunk's record of window, display, audio and
// error switches and the game's named constants, with their defaults.
//
// One record for the process, touched by the main thread only. The loader
// sets the defaults before it reads any chunk and hands the OPTN chunk to
// Option_Load. The switches other parts of the engine act on are also
// written to their own settings (the error report's abort switch, the file
// sandbox, the frame step's freeze, the sleep margin); the game's default draw
// colour is kept in the record for the loader to hand to the draw state.
#pragma once

#include <cstdint>

struct GameOptions {
  bool FullScreen = false;             // never set while "-inawindow" was given
  bool OptionFlag1 = false;
  bool UseNewAudio = false;            // audio system for the sound chunks (not reset by the defaults)
  bool OptionFlag3 = false;
  bool ShowCursor = true;              // the system cursor is shown over the window
  int32_t OptionValue1 = 100;
  bool OptionFlag5 = false;
  bool OptionFlag6 = false;
  uint32_t WindowColour = 0xFFFFFF;    // window background colour (low 24 bits)
  bool ChangeDisplayMode = false;      // switch the display mode at start-up
  int32_t ColourDepth = 0;             // 1: 16 bits, 2: 32 bits
  int32_t Resolution = 0;              // 1..6: 320x240 .. 1600x1200
  int32_t Frequency = 0;               // 1..5: 60 .. 120 Hz
  bool OptionFlag8 = false;
  int32_t OptionValue2 = 0;
  bool AltEnterTogglesFullScreen = true;
  bool OptionFlag10 = true, OptionFlag11 = true, OptionFlag12 = true, OptionFlag13 = true, OptionFlag14 = true;
  int32_t OptionValue3 = 0;
  bool FreezeWhenInactive = false;     // no frame runs while another window is active
  bool OptionFlag16 = true;
  bool OptionFlag17 = false;
  bool OptionFlag18 = true;
  bool OptionFlag20 = false;
  bool OptionFlag22 = false;
  bool AbortOnAllErrors = false;       // every fatal error ends the game
  bool OptionFlag23 = false;           // not reset; read from data version 5 on
  bool OptionFlag24 = false;           // not reset
  bool OptionFlag25 = false;           // not reset
  bool AllowAnyFileAccess = false;     // not reset: lifts the file sandbox
  uint32_t OptionDataOffset = 0;       // not reset: an offset into the data file, never read through
  int32_t OptionValue4 = 255;
  // The named constants in chunk order, without the two engine settings
  // ("@@SleepMargin", "@@DrawColour"): owned copies, a missing text is null.
  int32_t ConstantCount = 0;
  char** ConstantNames = nullptr;
  char** ConstantValues = nullptr;
  // The "@@DrawColour" setting (the last one given), alpha byte included.
  bool DrawColourGiven = false;
  uint32_t DrawColour = 0;
  int32_t VersionMajor = 0;            // not reset: the "VersionMajor" constant's value
  int32_t VersionMinor = 0;            // not reset: the "VersionMinor" constant's value
};
extern GameOptions g_GameOptions;

// The defaults, set before the chunks are read; empties the constant list.
// The error dialogs' switch is left alone, so "-noerrors" keeps its effect.
void Option_SetDefaults();

// Reads the OPTN chunk. False for a flag-word layout whose version is not 2
// (nothing changes) and for a chunk that does not hold what it counts or
// whose texts lie outside the file (reported through GameData_Fail); true
// otherwise.
bool Option_Load(uint8_t* chunk, uint32_t length, uint8_t* data);

// Which audio system takes the sound chunks (the UseNewAudio option).
bool Audio_NewSystemOn();
