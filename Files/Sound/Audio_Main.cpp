// The audio system's tables, lookups and lifecycle: start after the mixer
// device opened, preparation of the sound assets, the frame tick and shutdown.
#include "Files/Sound/Audio_Main.h"

#include <cstring>

#include "Files/Code/CompiledCode.h"
#include "Files/Option/Option_Main.h"
#include "Files/Sound/Audio_BufferSound.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_State.h"
#include "Files/Sound/Audio_Wav.h"
#include "Files/Sound/DEVadaVE/AL.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"
#include "Platform/EngineOptions.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"

// Holds the shared audio state and runs the system from start to shutdown. Audio_Init makes the
// mixer sources, Audio_Prepare turns the asset bytes that the chunk readers pointed at into mixer
// buffers or decoder input, Audio_Tick steps playback, and Audio_Shutdown takes it down in an
// order set by who still uses what. The lookups in between turn an id into a record by its number
// range. The state is made on the heap and bound to a reference, so no static destructor ends it.
AudioState& g_Audio = *new AudioState();

namespace {

// The voice limit the audio system starts with: one source more.
constexpr int32_t kBuiltInVoiceLimit = 127;

// Searches by pointer, because a sound record does not carry its asset name. The text belongs to
// soundNames and lasts until Audio_FreeSounds.
const char* NameOf(const CAudioSound* sound) {
  for (size_t i = 0; i < g_Audio.sounds.size(); ++i)
    if (g_Audio.sounds[i] == sound) return g_Audio.soundNames[i] ? g_Audio.soundNames[i] : "";
  return "";
}

}  // namespace

// ---------------------------------------------------------------------------
// Switches

bool Audio_Disabled() { return !g_EngineOptions.AudioOn; }
bool Audio_Off() { return !g_EngineOptions.AudioOn || !Audio_NewSystemOn(); }
int32_t Audio_IsRunning() { return Audio_NewSystemOn() ? 1 : 0; }

void Audio_SetDebug(bool on) { g_EngineOptions.DebugOverlayFlags = on ? 16u : 0u; }

int32_t Audio_CheckError(const char* context) {
  const int32_t error = alGetError();
  if (error == AL_NO_ERROR) return 0;
  if (context) g_ReleaseConsole->Output("OpenAL error: %d (%s)\n", error, context);
  else g_ReleaseConsole->Output("OpenAL error: %d\n", error);
  return error;
}

// ---------------------------------------------------------------------------
// Records and tables

void CAudioSound::FreeData() {
  MEM_FREE(fileName);
  fileName = nullptr;
  MEM_FREE(resolvedPath);
  resolvedPath = nullptr;
  // Both -1 and 0 mean no buffer. The mixer is asked as well, so an id it no longer knows is not
  // deleted, and the -1 set afterwards keeps a second call from deleting again.
  if (mixerBuffer > 0 && alIsBuffer(mixerBuffer)) {
    alDeleteBuffers(1, &mixerBuffer);
    mixerBuffer = -1;
  }
  boundVoice = nullptr;
}

void Audio_FreeSounds() {
  for (CAudioSound* sound : g_Audio.sounds) {
    if (!sound) continue;
    sound->FreeData();
    delete sound;
  }
  // sounds and soundNames share one index, so both are emptied together; clearing one alone would
  // give ids the wrong names.
  for (char* name : g_Audio.soundNames) MEM_FREE(name);
  g_Audio.sounds.clear();
  g_Audio.soundNames.clear();
}

void Audio_FreeVoices() {
  for (CAudioVoice* voice : g_Audio.voices) delete voice;
  g_Audio.voices.clear();
}

void Audio_StaticSetup() {
  Audio_ClearEmitterVoices();
  Audio_FreeEmitters();
  Audio_FreeScriptSounds();
  Audio_FreeVoices();
  Audio_FreeSounds();
  g_Audio.sourceIds.clear();
  // The counter is raised before it is used, so the first voice gets id 400001.
  g_Audio.voiceCounter = AUDIO_VOICE_BASE;
}

void Audio_StaticTearDown() {
  Audio_ClearEmitterVoices();
  Audio_FreeEmitters();
  Audio_FreeScriptSounds();
  Audio_FreeVoices();
  Audio_FreeSounds();
  g_Audio.sourceIds.clear();
  g_Audio.sourceIds.shrink_to_fit();
  g_AudioGroups.Destroy();
}

// ---------------------------------------------------------------------------
// Lookups

CAudioSound* Audio_GetSound(int32_t id) {
  const int32_t count = static_cast<int32_t>(g_Audio.sounds.size());
  if (id >= 0 && id < count) return g_Audio.sounds[static_cast<size_t>(id)];
  // Buffer sounds, play queues and streams are kept by their own tables; a
  // destroyed stream names no sound any more; voice ids name no sound.
  const std::vector<CAudioSound*>* table = nullptr;
  // Example: id 200003 picks playQueues with base 200000 and slot 3; with three queues in the
  // table, 3 >= 3 answers null. An id in none of the ranges leaves table null and ends the same
  // way.
  int32_t base = 0;
  if (id >= AUDIO_BUFFER_SOUND_BASE && id < AUDIO_PLAY_QUEUE_BASE) {
    table = &g_Audio.bufferSounds;
    base = AUDIO_BUFFER_SOUND_BASE;
  } else if (id >= AUDIO_PLAY_QUEUE_BASE && id < AUDIO_STREAM_BASE) {
    table = &g_Audio.playQueues;
    base = AUDIO_PLAY_QUEUE_BASE;
  } else if (id >= AUDIO_STREAM_BASE && id < AUDIO_VOICE_BASE) {
    table = &g_Audio.streams;
    base = AUDIO_STREAM_BASE;
  }
  if (!table || id - base >= static_cast<int32_t>(table->size())) return nullptr;
  CAudioSound* sound = (*table)[static_cast<size_t>(id - base)];
  return sound && !sound->destroyed ? sound : nullptr;
}

bool Audio_Exists(int32_t id) {
  if (Audio_Disabled()) return false;
  if (id >= AUDIO_VOICE_BASE) return Audio_IsVoicePlaying(Audio_FindVoice(id));
  if (id >= AUDIO_PLAY_QUEUE_BASE) return true;  // queues and streams: by range only
  if (id < 0 || id >= static_cast<int32_t>(g_Audio.sounds.size())) return false;
  return g_Audio.sounds[static_cast<size_t>(id)] != nullptr;
}

int32_t Audio_FindSoundByName(const char* name) {
  if (!name) return -1;
  // Walks from the end, so of two sounds with the same name the one with the higher index is
  // found. The test comes before the decrement, so an empty table is not read and the loop stops
  // after index 0.
  for (size_t i = g_Audio.soundNames.size(); i-- > 0;)
    if (g_Audio.soundNames[i] && std::strcmp(g_Audio.soundNames[i], name) == 0) return static_cast<int32_t>(i);
  return -1;
}

const char* Audio_GetName(int32_t id) {
  if (Audio_NewSystemOn() && id >= AUDIO_VOICE_BASE) {
    const CAudioVoice* voice = Audio_FindVoice(id);
    // A voice that is gone gives -1, which fails the range test below and answers the placeholder
    // text.
    id = voice ? voice->soundId : -1;
  }
  if (id >= 0 && id < static_cast<int32_t>(g_Audio.soundNames.size()) && g_Audio.soundNames[static_cast<size_t>(id)])
    return g_Audio.soundNames[static_cast<size_t>(id)];
  return "<undefined>";
}

const char* Audio_GetSoundName(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(g_Audio.soundNames.size())) return nullptr;
  return g_Audio.soundNames[static_cast<size_t>(index)];
}

int32_t Audio_GetSoundCount() { return static_cast<int32_t>(g_Audio.soundNames.size()); }

// ---------------------------------------------------------------------------
// Group support

bool Audio_IsGroupIdle(int32_t group) {
  for (const CAudioVoice* voice : g_Audio.voices) {
    if (!voice->active) continue;
    // Voices keep an id and not a pointer, so a sound that no longer exists is looked up as null
    // and does not hold its group busy.
    const CAudioSound* sound = Audio_GetSound(voice->soundId);
    if (sound && sound->group == group) return false;
  }
  return true;
}

void Audio_FreeSoundBuffer(CAudioSound* sound) {
  if (!sound || !alIsBuffer(sound->mixerBuffer)) return;
  alDeleteBuffers(1, &sound->mixerBuffer);
  sound->mixerBuffer = -1;
}

void Audio_StopGroup(int32_t group) {
  if (Audio_Off()) return;
  for (CAudioVoice* voice : g_Audio.voices) {
    if (!voice->active) continue;
    const CAudioSound* sound = Audio_GetSound(voice->soundId);
    // This is the soft stop, so a voice can stay active after the call; the group's samples may go
    // only once Audio_IsGroupIdle answers true.
    if (sound && sound->group == group) Audio_StopVoice(voice, false);
  }
}

// ---------------------------------------------------------------------------
// Lifecycle

void Audio_CreateSources(int32_t n) {
  // A negative count cast to size_t would ask for an enormous table.
  if (n < 0) n = 0;
  g_Audio.sourceIds.assign(static_cast<size_t>(n), 0);
  alGenSources(n, g_Audio.sourceIds.data());
  const int32_t error = alGetError();
  if (error != AL_NO_ERROR) g_ReleaseConsole->Output("Error creating audio sources %d\n", error);
  // Four stream groups share the n sources: channel 2 of group 1 feeds source 1 + 4 * 2 = 9.
  g_OggAudio.Init(4, n);
  g_Audio.voiceLimit = n;
  Audio_CheckError("Audio_CreateSources");
}

void Audio_Init(void*) {
  if (Audio_Disabled()) {
    // The tick and the shutdown test only Audio_NewSystemOn, so the switch is cleared to keep them
    // away from sources that were never made.
    g_GameOptions.UseNewAudio = false;
    return;
  }
  if (!Audio_NewSystemOn()) return;
  Audio_CreateSources(kBuiltInVoiceLimit + 1);
  Audio_InitListener();
  g_Audio.falloffModel = 0;
  g_Audio.listenerMask = 1;
  alDistanceModel(AL_INVERSE_DISTANCE);
  alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
  // OpenAL takes the forward vector first and the up vector second: the listener looks along +z
  // with +y up.
  const float orientation[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
  alListenerfv(AL_ORIENTATION, orientation);
  Audio_CheckError("Audio_Init");
}

void Audio_PrepareSound(CAudioSound* sound, int32_t group) {
  if (Audio_Disabled() || !sound || !sound->waveData) return;
  if (g_AudioGroups.Count() == 0) sound->group = 0;
  else if (sound->group != group) return;
  // Tested before the other kinds because Audio_Load sets compressed together with streamed. The
  // sound is decoded from its own file, so only the path is reset, to be found again at the next
  // play.
  if (sound->streamed) {
    MEM_FREE(sound->resolvedPath);
    sound->resolvedPath = nullptr;
    return;
  }
  // The entry was checked against its chunk when the sound was pointed at it.
  const uint32_t length = Bytes_U32(sound->waveData);
  const uint8_t* bytes = sound->waveData + 4;
  if (sound->decompressOnLoad) {
    sound->compressedData = bytes;
    sound->compressedSize = length;
    sound->mixerBuffer = DecompressOgg(sound, NameOf(sound));
    if (sound->mixerBuffer > 0) alBufferOwnData(sound->mixerBuffer);
  } else if (sound->compressed) {
    // Only a pointer and a size are kept: the stream player decodes from the file image, which has
    // to stay in memory while the sound can play.
    sound->compressedData = bytes;
    sound->compressedSize = length;
  } else {
    const int32_t buffer = WAV_LoadBuffer(bytes, length);
    if (buffer != 0 && alGetError() == AL_NO_ERROR) sound->mixerBuffer = buffer;
  }
}

void Audio_Prepare() {
  if (Audio_Off()) return;
  // With a group table, only group 0 is prepared here; a sound of another group returns at the
  // group test and waits for Audio_PrepareGroup.
  g_AudioGroups.AssignSounds(g_Audio.sounds);
  for (CAudioSound* sound : g_Audio.sounds) Audio_PrepareSound(sound, 0);
}

void Audio_Tick() {
  if (!Audio_NewSystemOn()) return;
  if (g_LastMixTime.load() == 0) g_LastMixTime.store(Timing_Now());
  const int64_t now = Timing_Now();
  // One clock reading serves the whole tick, so fades and voices are stepped against the same
  // moment.
  g_Audio.tickTime = static_cast<uint64_t>(now);
  g_AudioTickTime.store(now);
  AudioGroup_PostLoadedEvent();
  Audio_ApplyListener();
  Audio_CheckError("Audio_Tick Start");
  // Runs before Audio_TickVoices, so voices whose streams ended are already released when the
  // voices are stepped.
  g_OggAudio.Tick(g_Audio.voices.data(), static_cast<int32_t>(g_Audio.voices.size()));
  Audio_TickSoundFades(g_Audio.tickTime);
  Audio_TickVoices(g_Audio.tickTime);
  Audio_TickEmitters();
  Audio_TickRecorders();
  Audio_TickPlayQueues();
  Audio_CheckError("Audio_Tick End");
}

int32_t Audio_Shutdown() {
  if (!Audio_NewSystemOn()) return 0;
  Audio_StopAllRecorders();
  Audio_StopAll(true);
  // The stream threads read compressed bytes inside the group file images, so they end before the
  // groups are destroyed.
  g_OggAudio.Shutdown();
  g_AudioGroups.Destroy();
  Audio_ClearEmitterVoices();
  // OpenAL refuses to delete a buffer that is still attached to a source, so the sources let go
  // and are deleted before the sounds free their buffers.
  for (int32_t source : g_Audio.sourceIds) alSourcei(source, AL_BUFFER, 0);
  alDeleteSources(static_cast<int32_t>(g_Audio.sourceIds.size()), g_Audio.sourceIds.data());
  g_Audio.sourceIds.clear();
  Audio_FreeScriptSounds();
  Audio_FreeSounds();
  Audio_FreeVoices();
  return 1;
}
