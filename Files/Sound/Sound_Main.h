// The legacy sound system: its table and chunk readers, the sound hardware's
// start and stop, and the per-frame sound step.
#pragma once

#include <cstdint>

// Empties the legacy sound table before the data file is read.
void Sound_Clear();
// The "SOND" and "AUDO" handlers when the game uses the legacy system (false fails the load).
bool Sound_Init(uint8_t* chunk, uint32_t length, uint8_t* data);
bool Wave_Init(uint8_t* chunk, uint32_t length, uint8_t* data);

// Engine start-up step of the legacy sound hardware.
void SoundSlot_Startup();
// Creates the legacy sound hardware and starts the audio system.
void SoundSlot_Init();
// Stops the audio system and the hardware.
void SoundSlot_Quit();
// Preloads the legacy sounds; false fails the game's preparation.
bool Sound_Prepare();
// The per-frame sound step.
void Sound_Tick();
void Sound_FreeAll();
