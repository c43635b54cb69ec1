// The legacy back end over the mixer: its lifecycle hooks (which start, step
// and stop both sound systems), the hardware slots and their sounds, the
// music played by name, and the volume fades.
#include "Platform/Profiler.h"
#include "Files/Sound/Sound_Main.h"

#include <cstring>
#include <memory>
#include <vector>

#include "Platform/FrameTimer.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Wav.h"
#include "Files/Sound/DEVadaVE/AL.h"
#include "Files/Sound/Sound_Music.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"
#include "Platform/RoomSpeed.h"

LegacyMusicState g_LegacyMusic;

namespace {

// A slot may hold no hardware sound: music kinds are played by name, and a failed load still keeps
// its slot.
struct SoundSlot {
  bool inUse = false;
  int32_t kind = 0;
  CHardwareSound* hardwareSound = nullptr;
};

std::unique_ptr<SoundHardware> s_hardware;
std::vector<SoundSlot> s_slots;

// Reading the error also clears it, so each call reports what went wrong since the previous read.
bool LogMixerError(const char* format = "AL Error : %08x(%d)\n") {
  const int32_t error = alGetError();
  if (error == AL_NO_ERROR) return false;
  g_ReleaseConsole->Output(format, static_cast<unsigned>(error), error);
  return true;
}

// The order matters: a buffer still attached to a source cannot be deleted, so the sources are
// stopped and detached first. The copied image goes last because the buffer reads from it.
void FreeHardwareSound(CHardwareSound* sound) {
  if (!sound) return;
  for (int32_t& source : sound->sources) {
    if (!source) continue;
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
  }
  alDeleteSources(4, sound->sources);
  if (sound->buffer) alDeleteBuffers(1, &sound->buffer);
  // Drops an error left by the deletes so that a later check does not report it as its own.
  alGetError();
  MEM_FREE(sound->ownedImage);
  delete sound;
}

// Every slot's hardware sound, freed while the mixer is still open.
void FreeSlots() {
  for (SoundSlot& slot : s_slots) FreeHardwareSound(slot.hardwareSound);
  s_slots.clear();
}

// The pointer is good only until Alloc next grows the table, which may move the slots.
SoundSlot* Slot(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(s_slots.size())) return nullptr;
  return &s_slots[size_t(index)];
}

// Takes the first slot not in use, or appends one. Kind 3 is folded into 1, so later code tests a
// single music kind.
int32_t Alloc(int32_t kind) {
  int32_t index = 0;
  while (index < static_cast<int32_t>(s_slots.size()) && s_slots[size_t(index)].inUse) ++index;
  if (index == static_cast<int32_t>(s_slots.size())) s_slots.emplace_back();
  SoundSlot& slot = s_slots[size_t(index)];
  slot.inUse = true;
  slot.hardwareSound = nullptr;
  slot.kind = kind == 3 ? 1 : kind;
  return index;
}

// The comparison is case-sensitive, and the length test keeps the pointer from landing before the
// start of a short name.
bool EndsWith(const char* name, const char* ending) {
  const size_t n = std::strlen(name), e = std::strlen(ending);
  return n >= e && std::strcmp(name + n - e, ending) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The back end.

void SoundHardware::Init() {
  if (Audio_Disabled()) return;
  // Set before the device opens, so Quit does its full shutdown even when no context came up.
  hardwareReady = true;
  g_LegacyMusic.musicName.clear();
  ALC_Init(this, this);
  LogMixerError();
  if (alcGetCurrentContext()) MP3_AttachMixer();
}

void SoundHardware::Quit() {
  if (Audio_Disabled() || !hardwareReady) return;
  Audio_Shutdown();
  // The music stops and the slots' sounds go while the mixer still knows them.
  MP3_Quit();
  MP3_DetachMixer();
  FreeSlots();
  ALC_Quit();
  hardwareReady = false;
}

void SoundHardware::Tick() {
  if (Audio_Disabled()) return;
  Audio_CheckError("SoundHardware::Tick");
  for (SoundSlot& slot : s_slots) {
    CHardwareSound* sound = slot.hardwareSound;
    // Zero frames means no fade is running, so idle slots cost only this test.
    if (!slot.inUse || !sound || sound->fadeFrames <= 0) continue;
    sound->volume += sound->fadeStep;
    if (sound->volume < 0.0f) sound->volume = 0.0f;
    if (sound->volume > 1.0f) sound->volume = 1.0f;
    sound->fadeFrames -= 1;
    for (int32_t source : sound->sources) {
      int32_t state = 0;
      alGetSourcei(source, AL_SOURCE_STATE, &state);
      // Only playing sources are updated here; the others get the current volume from Play when
      // they next start.
      if (state == AL_PLAYING) alSourcef(source, AL_GAIN, masterVolume * sound->volume);
    }
  }
  if (g_LegacyMusic.musicFadeFrames >= 1) {
    g_LegacyMusic.musicFadeFrames -= 1;
    g_LegacyMusic.musicVolume += g_LegacyMusic.musicFadeStep;
    MP3_SetVolume(g_LegacyMusic.musicVolume);
  }
}

CHardwareSound* SoundHardware::Load(const uint8_t* data, uint32_t size, const char* name, bool copy) {
  if (Audio_Disabled() || !data) return nullptr;
  uint8_t* image = nullptr;
  if (copy) {
    image = static_cast<uint8_t*>(MEM_ALLOC(size ? size : 1));
    if (!image) return nullptr;
    std::memcpy(image, data, size);
    data = image;
  }
  // Clears older errors so that the check after the load sees only those of this load.
  alGetError();
  const int32_t buffer = WAV_LoadBuffer(data, size);
  if (buffer == 0) {
    g_ReleaseConsole->Output("error on loading sfx\n");
    MEM_FREE(image);
    return nullptr;
  }
  if (LogMixerError("AL error on load %08x(%d)\n")) {
    alDeleteBuffers(1, &buffer);
    MEM_FREE(image);
    return nullptr;
  }
  CHardwareSound* sound = new CHardwareSound();
  sound->buffer = buffer;
  sound->ownedImage = image;
  // Four sources share one buffer, so a sound can overlap itself up to four times.
  alGenSources(4, sound->sources);
  for (int32_t source : sound->sources) {
    alSourcei(source, AL_BUFFER, buffer);
    // Positions are taken relative to the listener, so moving the listener does not change how
    // these sounds are heard.
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
  }
  alBufferName(buffer, name ? name : "");
  LogMixerError();
  return sound;
}

void SoundHardware::Play(CHardwareSound* sound, bool loop) {
  if (Audio_Disabled() || !sound) return;
  // The sources are used in rotation, so a fifth play while four are sounding restarts the oldest.
  const int32_t source = sound->sources[sound->nextSource];
  sound->nextSource = (sound->nextSource + 1) % 4;
  alSourcef(source, AL_GAIN, sound->volume * masterVolume);
  LogMixerError();
  alSourcei(source, AL_LOOPING, loop ? 1 : 0);
  LogMixerError();
  alSourcePlay(source);
  LogMixerError();
}

void SoundHardware::Stop(CHardwareSound* sound) {
  if (Audio_Disabled() || !sound) return;
  for (int32_t source : sound->sources) alSourceStop(source);
  LogMixerError();
}

bool SoundHardware::Playing(CHardwareSound* sound) {
  if (Audio_Disabled() || !sound) return false;
  for (int32_t source : sound->sources) {
    int32_t state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return true;
  }
  return false;
}

void SoundHardware::PlayMP3(const char* name, bool loop) {
  if (Audio_Disabled() || !name) return;
  if (!g_LegacyMusic.musicName.empty()) StopMusic();
  // Tested after the old music has stopped, so a name that is too long leaves silence rather than
  // the previous piece.
  if (std::strlen(name) > LEGACY_MUSIC_NAME_MAX) return;
  g_LegacyMusic.musicName = name;
  MP3_Open(name, loop);
}

void SoundHardware::PlayMIDI(const char* name, bool loop) {
  if (Audio_Disabled() || !name) return;
  if (!g_LegacyMusic.musicName.empty()) StopMusic();
  std::string music = name;
  const size_t dot = music.rfind('.');
  // Everything after the last dot is replaced: "theme.mid" becomes "theme.mp3". SoundSlot_Play
  // sends only names ending in ".mid" or ".midi" here, so it always supplies a dot. The length
  // limit applies to the new name.
  if (dot != std::string::npos) music.erase(dot + 1);
  music += "mp3";
  if (music.size() > LEGACY_MUSIC_NAME_MAX) return;
  g_LegacyMusic.musicName = music;
  MP3_Open(music.c_str(), loop);
}

bool SoundHardware::PlayingMP3() { return !Audio_Disabled() && MP3_IsPlayingOnly(); }

void SoundHardware::StopMusic() {
  if (Audio_Disabled()) return;
  g_LegacyMusic.musicName.clear();
  MP3_Stop();
}

void SoundHardware::SetMasterVolume(float volume) {
  if (Audio_Disabled()) return;
  // Only stored: a sound already playing takes it up at its next fade step.
  masterVolume = volume;
}

// Turns a time into a per-frame step that Tick applies. At 30 fps a frame is 1000 / 30 = 33 ms, so
// 500 ms is 15 frames, and going from 1.0 to 0.25 steps by -0.05. A time shorter than a frame,
// such as the 1 ms used for plain volume changes, becomes one frame and takes effect at the next
// tick.
void SoundHardware::SetVolume(CHardwareSound* sound, float volume, int32_t milliseconds) {
  if (Audio_Disabled()) return;
  int32_t fps = 30;
  if (g_LayerMode) fps = static_cast<int32_t>(FrameTimer_GetFPS());
  else RoomSpeed_Get(&fps);
  const int32_t frameTime = fps > 0 ? 1000 / fps : 0;
  // The frame time is 0 above 1000 fps or for a rate of 0 or less, so the divisor is held at 1 or
  // more.
  int32_t frames = milliseconds / (frameTime > 1 ? frameTime : 1);
  if (frames < 1) frames = 1;
  if (!sound) {
    g_LegacyMusic.musicFadeFrames = frames;
    g_LegacyMusic.musicFadeStep = (volume - g_LegacyMusic.musicVolume) / static_cast<float>(frames);
    return;
  }
  sound->fadeFrames = frames;
  sound->fadeStep = (volume - sound->volume) / static_cast<float>(frames);
}

// ---------------------------------------------------------------------------
// Lifecycle hooks.

SoundHardware* SoundSlot_Hardware() { return s_hardware.get(); }

// The back end needs nothing before the game is prepared.
void SoundSlot_Startup() {}

void SoundSlot_Init() {
  // A second start without a quit between closes the first device first.
  if (s_hardware) s_hardware->Quit();
  s_hardware = std::make_unique<SoundHardware>();
  s_hardware->Init();
  s_slots.clear();
  // Comes after Init because the audio system is handed a back end that has already opened the
  // mixer.
  Audio_Init(s_hardware.get());
}

void SoundSlot_Quit() {
  if (!s_hardware) return;
  s_hardware->Quit();
  // With the pointer gone, the slot operations that test it do nothing until the next
  // SoundSlot_Init.
  s_hardware.reset();
}

void Sound_Tick() {
  ProfilerScope section(PROFILE_ENGINE, PROF_SoundTick);
  if (Audio_Disabled()) return;
  if (s_hardware) s_hardware->Tick();
  Audio_Tick();
}

// ---------------------------------------------------------------------------
// Slots.

int32_t SoundSlot_Load(const uint8_t* block, int32_t kind, const char* name) {
  if (Audio_Disabled() || !s_hardware) return -1;
  const int32_t index = Alloc(kind);
  // Kinds 1 and 3 are music played by name, so they get a slot but no hardware sound.
  if (kind != 1 && kind != 3 && block) {
    uint32_t size = 0;
    // The size is copied out bytewise, so the block needs no alignment. The WAV bytes after it are
    // not copied, so the block must outlive the sound.
    std::memcpy(&size, block, 4);
    s_slots[size_t(index)].hardwareSound = s_hardware->Load(block + 4, size, name, false);
  }
  return index;
}

int32_t SoundSlot_LoadStream(CStream* stream, int32_t kind, const char* name) {
  if (Audio_Disabled() || !s_hardware) return -1;
  const int32_t index = Alloc(kind);
  if (stream && stream->GetData())
    s_slots[size_t(index)].hardwareSound = s_hardware->Load(stream->GetData(), stream->GetSize(), name, true);
  return index;
}

void SoundSlot_Play(const char* name, int32_t slot, bool loop) {
  if (Audio_Disabled() || !s_hardware) return;
  // The name's ending decides before the slot does: music names never reach the slot's hardware
  // sound.
  if (name && EndsWith(name, ".mp3")) {
    g_LegacyMusic.currentMusicFile = name;
    g_LegacyMusic.hasCurrentMusicFile = true;
    s_hardware->PlayMP3(name, loop);
  } else if (name && (EndsWith(name, ".mid") || EndsWith(name, ".midi"))) {
    // Keeps the name as the caller gave it, while PlayMIDI stores the ".mp3" form in musicName.
    // Stop and IsPlaying compare against this one, so "theme.mid" is still recognised.
    g_LegacyMusic.currentMusicFile = name;
    g_LegacyMusic.hasCurrentMusicFile = true;
    s_hardware->PlayMIDI(name, loop);
  } else if (SoundSlot* entry = Slot(slot)) {
    s_hardware->Play(entry->hardwareSound, loop);
  }
}

namespace {
bool IsCurrentMusic(const char* name) {
  return name && g_LegacyMusic.hasCurrentMusicFile && g_LegacyMusic.currentMusicFile == name;
}
}  // namespace

void SoundSlot_Stop(const char* name, int32_t slot) {
  if (Audio_Disabled() || !s_hardware) return;
  if (IsCurrentMusic(name)) {
    s_hardware->StopMusic();
    // Forgetting the name sends a later stop or query for it to the slot instead of the music.
    g_LegacyMusic.currentMusicFile.clear();
    g_LegacyMusic.hasCurrentMusicFile = false;
  } else if (SoundSlot* entry = Slot(slot)) {
    s_hardware->Stop(entry->hardwareSound);
  }
}

void SoundSlot_StopAll() {
  if (Audio_Disabled() || !s_hardware) return;
  // Slots without a hardware sound pass null, which Stop ignores.
  for (SoundSlot& slot : s_slots) s_hardware->Stop(slot.hardwareSound);
  // The current music name stays set, so a later SoundSlot_IsPlaying for it still asks the music
  // player.
  s_hardware->StopMusic();
}

bool SoundSlot_IsPlaying(const char* name, int32_t slot) {
  if (Audio_Disabled() || !s_hardware) return false;
  if (IsCurrentMusic(name)) return s_hardware->PlayingMP3();
  SoundSlot* entry = Slot(slot);
  return entry && s_hardware->Playing(entry->hardwareSound);
}

void SoundSlot_SetVolume(int32_t slot, float volume, int32_t milliseconds) {
  if (Audio_Disabled() || !s_hardware) return;
  SoundSlot* entry = Slot(slot);
  if (!entry) return;
  // Null selects the music fade in SetVolume. The test in the other branch therefore matters: an
  // effect slot whose load failed would otherwise fade the music.
  if (entry->kind == 1) s_hardware->SetVolume(nullptr, volume, milliseconds);
  else if (entry->hardwareSound) s_hardware->SetVolume(entry->hardwareSound, volume, milliseconds);
}

void SoundSlot_SetMasterVolume(float volume) {
  if (Audio_Disabled() || !s_hardware) return;
  s_hardware->SetMasterVolume(volume);
}

int32_t SoundSlot_GetKind(int32_t slot) {
  const SoundSlot* entry = Slot(slot);
  return entry && entry->inUse ? entry->kind : -1;
}

CHardwareSound* SoundSlot_GetHardwareSound(int32_t slot) {
  SoundSlot* entry = Slot(slot);
  return entry ? entry->hardwareSound : nullptr;
}

void SoundSlot_SetPan(int32_t, double) {}
void SoundSlot_SetEffect(int32_t, int32_t) {}
