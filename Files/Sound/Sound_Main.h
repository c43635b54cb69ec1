// The legacy sound system: its table of sounds (CSound), the hardware slots
// they play through (SoundSlot_*) and the back end SoundHardware over the
// mixer. The back end also owns the sound start-up, frame step and shutdown
// of both sound systems: it opens and closes the mixer device, and its frame
// step runs the audio system's tick.
#pragma once

#include <cstdint>
#include <string>

class CStream;

// One hardware sound: a mixer buffer played by four sources in turn.
struct CHardwareSound {
  int32_t buffer = 0;
  int32_t sources[4] = {};
  int32_t nextSource = 0;
  float volume = 1.0f;
  float fadeStep = 0.0f;
  int32_t fadeFrames = 0;
  // The WAV image the buffer reads from, when it was copied from a stream
  // (the stream belongs to a sound that may be freed while this plays).
  uint8_t* ownedImage = nullptr;
};

// The legacy back end: one object, made by SoundSlot_Init. Every operation
// does nothing while audio is disabled ("-noaudio").
class SoundHardware {
 public:
  // Opens the mixer device with a current context.
  void Init();
  // The audio system's shutdown, the music stopped, the mixer device closed.
  void Quit();
  // The mixer check of the frame, then the legacy volume fades.
  void Tick();

  // A hardware sound over a WAV image (copied when `copy`); null when the
  // image is no usable WAV or the mixer refuses it. `name` names the buffer.
  CHardwareSound* Load(const uint8_t* data, uint32_t size, const char* name, bool copy);
  void Play(CHardwareSound* sound, bool loop);
  void Stop(CHardwareSound* sound);
  bool Playing(CHardwareSound* sound);
  void PlayMP3(const char* name, bool loop);
  void PlayMIDI(const char* name, bool loop);
  bool PlayingMP3();
  void StopMusic();
  void SetMasterVolume(float volume);
  // Fades a hardware sound, or the music when `sound` is null.
  void SetVolume(CHardwareSound* sound, float volume, int32_t milliseconds);

  float masterVolume = 1.0f;
  bool hardwareReady = false;
};

// The music state of the back end (process-wide).
struct LegacyMusicState {
  std::string musicName;         // empty: no music
  float musicVolume = 1.0f;
  float musicFadeStep = 0.0f;
  int32_t musicFadeFrames = 0;
  std::string currentMusicFile;  // the name last played as music
  bool hasCurrentMusicFile = false;
};
extern LegacyMusicState g_LegacyMusic;
// The longest music name that is played.
constexpr size_t LEGACY_MUSIC_NAME_MAX = 263;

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

// Hardware slots: indices into a table that only grows (slots are never
// freed). Every operation does nothing (-1, false) while audio is disabled.
// `block` is an AUDO entry: {u32 size, then size bytes}.
int32_t SoundSlot_Load(const uint8_t* block, int32_t kind, const char* name);
int32_t SoundSlot_LoadStream(CStream* stream, int32_t kind, const char* name);
void SoundSlot_Play(const char* name, int32_t slot, bool loop);
void SoundSlot_Stop(const char* name, int32_t slot);
void SoundSlot_StopAll();
bool SoundSlot_IsPlaying(const char* name, int32_t slot);
void SoundSlot_SetVolume(int32_t slot, float volume, int32_t milliseconds);
void SoundSlot_SetMasterVolume(float volume);
// The slot's kind (3 is stored as 1) and hardware sound; -1 and null for none.
int32_t SoundSlot_GetKind(int32_t slot);
CHardwareSound* SoundSlot_GetHardwareSound(int32_t slot);
// The hooks that do nothing on this platform (pan, tempo, search folder,
// effects, 3D settings).
void SoundSlot_SetPan(int32_t slot, double pan);
void SoundSlot_SetEffect(int32_t slot, int32_t effects);

// One legacy sound.
class CSound {
 public:
  CSound() = default;
  ~CSound() { Free(); }
  CSound(const CSound&) = delete;
  CSound& operator=(const CSound&) = delete;

  // From a data-file record (36 bytes; the texts already checked).
  void LoadFromData(const uint8_t* record, const char* fileType, const char* fileName);
  // From a file in the save area or the program folder; false when missing.
  bool LoadFromFile(const char* path, int32_t kind, bool preload);
  void Prepare();
  // The hardware slot, loaded on first use.
  int32_t GetHardwareSound();
  void LoadHardware();
  void ReleaseHardware() { hardwareSlot = -1; }
  void Free();

  int32_t kind = -1;
  std::string fileType;
  std::string fileName;
  CStream* stream = nullptr;
  bool preload = true;
  int32_t effects = 0;
  double volume = 1.0;
  double pan = 0.0;
  int32_t hardwareSlot = -1;
  const uint8_t* waveData = nullptr;  // the AUDO entry inside the game data image
  int32_t audoIndex = -1;
};

// The legacy sound table: emptied before the data file is read, filled by
// the "SOND" and "AUDO" handlers when the game uses the legacy system (false
// fails the load), its sounds prepared and, at shutdown, freed.
void Sound_Clear();
bool Sound_Init(uint8_t* chunk, uint32_t length, uint8_t* data);
bool Wave_Init(uint8_t* chunk, uint32_t length, uint8_t* data);
bool Sound_Prepare();
void Sound_FreeAll();
int32_t Sound_Add(const char* file, int32_t kind, bool preload);
bool Sound_Replace(int32_t index, const char* file, int32_t kind, bool preload);
bool Sound_Delete(int32_t index);
bool Sound_Exists(int32_t index);
CSound* Sound_Data(int32_t index);
// "<undefined>" for an empty or invalid index.
const char* Sound_GetName(int32_t index);
int32_t Sound_GetCount();
int32_t Sound_FindByName(const char* name);
