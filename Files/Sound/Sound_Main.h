// The sound start-up, frame step and shutdown of both sound systems, owned by
// the legacy sound back end: it opens and closes the mixer device, and its
// frame step runs the audio system's tick. Also the legacy sound table's
// entry points that the run loop calls.
#pragma once

#include <cstdint>

// The legacy back end: one object, made by SoundSlot_Init. Every operation
// does nothing while audio is disabled ("-noaudio").
class SoundHardware {
 public:
  // Opens the mixer device with a current context.
  void Init();
  // The audio system's shutdown, then the mixer device closed.
  void Quit();
  // The mixer check of the frame, then the legacy volume fades.
  void Tick();

  float masterVolume = 1.0f;
  bool hardwareReady = false;
};

// Engine start-up step of the legacy sound hardware (nothing to do here).
void SoundSlot_Startup();
// PrepareGame: makes the back end, opens the mixer and starts the audio system.
void SoundSlot_Init();
// After the main loop: the back end's Quit.
void SoundSlot_Quit();
// The main loop's sound step: the back end's tick, then the audio system's.
void Sound_Tick();
// The back end while it exists (between SoundSlot_Init and SoundSlot_Quit).
SoundHardware* SoundSlot_Hardware();

// The legacy sound table: emptied before the data file is read, filled by
// the "SOND" and "AUDO" handlers when the game uses the legacy system (false
// fails the load), its sounds prepared (false fails the game's preparation)
// and, at shutdown, freed.
void Sound_Clear();
bool Sound_Init(uint8_t* chunk, uint32_t length, uint8_t* data);
bool Wave_Init(uint8_t* chunk, uint32_t length, uint8_t* data);
bool Sound_Prepare();
void Sound_FreeAll();
