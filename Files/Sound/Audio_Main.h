// The audio system: its sound and group chunks, the status event of its
// start, and stopping every voice.
#pragma once

#include <cstdint>

// The "SOND", "AGRP" and "AUDO" handlers when the game uses the audio system
// (false fails the load). The AUDO chunk binds the sounds of the group.
bool Audio_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
bool AudioGroup_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
bool Audio_WAVs(uint8_t* chunk, uint32_t length, uint8_t* data, int32_t group);

// Posts {"event_type": "audio_system_status", "status": "available"} once the system runs.
void Audio_PostSystemStatusEvent();
// Stops every voice at once.
void Audio_StopAll();
// The number of live emitters.
int32_t Audio_CountEmitters();
