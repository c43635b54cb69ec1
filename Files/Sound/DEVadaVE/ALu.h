// The mixer and the panning data of the devices.
#pragma once

#include <cstdint>

#include "Files/Sound/DEVadaVE/ALCdevice.h"

// Mixes frames frames of every audible playing source into out, interleaved
// in the device's format. Nothing happens without a current context.
void ALu_MixData(ALCdevice_struct* device, void* out, int32_t frames);
// Moves every playing source on by the block just mixed.
void ALu_AdvanceSources(ALCdevice_struct* device, int32_t frames);

// The read step of a source in 1/16384 frames per output frame (pitch, the
// last Doppler ratio, buffer rate over device rate), kept below ALU_MAX_STEP.
constexpr uint32_t ALU_MAX_STEP = 0xFFFFFFFFu - 0x3FFFu;  // fraction plus step stays in 32 bits
uint32_t ALu_SourceStep(const ALsource* source, const ALbuffer* buffer, int32_t deviceFrequency);
// The share of a stereo source channel (0 left, 1 right) in an output slot.
float ALu_StereoWeight(int32_t outChannels, int32_t sourceChannel, int32_t slot);
// Adds one source's resampled samples into the mix from output frame
// outOffset on, ramping each slot's gain from lastGains to gains over
// rampFrames frames.
void ALu_MixWithRamp(int32_t sourceChannels, const float* sourceSamples, int32_t outChannels, float* out,
                     const float* lastGains, const float* gains, int32_t rampFrames, int32_t outOffset,
                     int32_t frames);

// Fills the panning data for the device's format; AL_INVALID_VALUE when the
// format has no speaker layout.
void ALC_ConfigureDevice(ALCdevice_struct* device);
// The direction of a panning-table row, in radians (0 ahead, pi/2 right).
float ALC_PanningAngle(int32_t row);
// Applies the configured speaker layout under key, then sorts the first
// count speakers by angle.
void ALC_ParseChannelLayout(const char* key, float* angles, int32_t* channels, int32_t count);
// The same with the layout text given ("fl=-30, fr=30").
void ALC_ApplyChannelLayout(const char* key, const char* text, float* angles, int32_t* channels, int32_t count);
const char* ALC_GetConfigString(const char* key, const char* defaultValue);
bool ALC_GetConfigBool(const char* key, bool defaultValue);
