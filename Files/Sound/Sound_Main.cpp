// The legacy back end's lifecycle hooks, which start, step and stop both
// sound systems.
#include "Files/Sound/Sound_Main.h"

#include <memory>

#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/DEVadaVE/AL.h"
#include "Platform/Console.h"

namespace {
std::unique_ptr<SoundHardware> s_hardware;

void LogMixerError() {
  const int32_t error = alGetError();
  if (error != AL_NO_ERROR) g_ReleaseConsole->Output("AL Error : %08x(%d)\n", static_cast<unsigned>(error), error);
}
}  // namespace

void SoundHardware::Init() {
  if (Audio_Disabled()) return;
  hardwareReady = true;
  ALC_Init(this, this);
  LogMixerError();
}

void SoundHardware::Quit() {
  if (Audio_Disabled() || !hardwareReady) return;
  Audio_Shutdown();
  ALC_Quit();
  hardwareReady = false;
}

void SoundHardware::Tick() {
  if (Audio_Disabled()) return;
  Audio_CheckError("SoundHardware::Tick");
}

SoundHardware* SoundSlot_Hardware() { return s_hardware.get(); }

// The back end needs nothing before the game is prepared.
void SoundSlot_Startup() {}

void SoundSlot_Init() {
  // A second start without a quit between closes the first device first.
  if (s_hardware) s_hardware->Quit();
  s_hardware = std::make_unique<SoundHardware>();
  s_hardware->Init();
  Audio_Init(s_hardware.get());
}

void SoundSlot_Quit() {
  if (!s_hardware) return;
  s_hardware->Quit();
  s_hardware.reset();
}

void Sound_Tick() {
  if (Audio_Disabled()) return;
  if (s_hardware) s_hardware->Tick();
  Audio_Tick();
}
