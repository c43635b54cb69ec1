// Buffer sounds, play queues, streams, sync groups and recording: the
// script-made sounds of the audio system and what it hands the mixer, the
// stream player and the capture devices.
#include "Files/Sound/Audio_BufferSound.h"

#include <cstring>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/Error.h"
#include "Files/IO/FileAccess.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_State.h"
#include "Files/Sound/DEVadaVE/AL.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/Console.h"
#include "Platform/EngineOptions.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

namespace {

// Event numbers for the asynchronous events posted below: playback when a queue has finished with
// a buffer, recording when captured samples are ready.
constexpr int32_t kPlaybackEvent = 74;
constexpr int32_t kRecordingEvent = 73;
constexpr int32_t kFormatU8 = 1;
constexpr int32_t kFormatS16 = 4;
// Only this channel value gives two interleaved channels. The values 0 and 2 are accepted as well,
// and both lay the data out as one channel.
constexpr int32_t kStereo = 1;

// The slot of an id in its table, or null.
CAudioSound** Slot(std::vector<CAudioSound*>& table, int32_t id, int32_t base) {
  // Taken in 64 bits because a very negative id minus the base would overflow 32 bits. Ids below
  // the base come out negative and are refused.
  const int64_t index = int64_t(id) - base;
  if (index < 0 || index >= static_cast<int64_t>(table.size())) return nullptr;
  return &table[static_cast<size_t>(index)];
}

// The first empty slot of a table grown by `growth` slots when none is free.
size_t FreeSlot(std::vector<CAudioSound*>& table, size_t growth) {
  // The slot returned is still null and stays free until the caller stores something in it. With
  // 16 full slots and a growth of 16 the table becomes 32 long and slot 16 is returned. Growing
  // may move the table, so pointers obtained from Slot earlier must not be used after this call.
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i]) return i;
  const size_t first = table.size();
  table.resize(first + growth, nullptr);
  return first;
}

void StopVoicesOf(int32_t id) {
  for (CAudioVoice* voice : g_Audio.voices)
    if (voice->soundId == id) Audio_StopVoice(voice, true);
}

// Releases the record and its name only. The slot must be filled, and the capture device has to be
// closed beforehand, as Audio_StopRecording does.
void FreeRecorder(size_t slot) {
  CAudioRecorder* recorder = g_Audio.recorders[slot];
  MEM_FREE(recorder->deviceName);
  delete recorder;
  g_Audio.recorders[slot] = nullptr;
}

// Unqueues the processed buffers of a source, each becoming one playback
// event with the given queue id and shutdown mark.
void DrainSource(int32_t source, double queueId, bool shutdown, bool postEvents) {
  // Starts at 0 so that a failed query drains nothing.
  int32_t processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  for (int32_t n = 0; n < processed; ++n) {
    int32_t name = 0;
    // The buffer has to leave the source before its sound is freed, since OpenAL refuses to delete
    // a buffer that is still queued.
    alSourceUnqueueBuffers(source, 1, &name);
    // Stays -1 in the event when no buffer sound owns the unqueued name.
    double bufferId = -1.0;
    for (size_t i = 0; i < g_Audio.bufferSounds.size(); ++i) {
      const CAudioSound* sound = g_Audio.bufferSounds[i];
      if (!sound || sound->mixerBuffer != name || name == 0) continue;
      // The script's buffer index is what the event reports. It must be read before the next call,
      // which deletes the sound.
      bufferId = sound->sourceBuffer;
      Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE + static_cast<int32_t>(i));
      break;
    }
    // Without events the buffers are still unqueued and their sounds freed; just the notification
    // is skipped.
    if (!postEvents) continue;
    const int32_t map = DsMap_CreateWithPairs(3, "queue_id", queueId, nullptr, "buffer_id", bufferId, nullptr,
                                              "queue_shutdown", shutdown ? 1.0 : 0.0, nullptr);
    Async_PostEvent(map, kPlaybackEvent);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Buffer sounds

int32_t Audio_CreateBufferSound(int32_t bufferIndex, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
  // The arguments are checked before a slot is taken, so these early returns leave nothing to
  // undo. The rate is not refused but moved into 1000 to 48000.
  if (format != kFormatU8 && format != kFormatS16) {
    Error_Report("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
    return -1;
  }
  IBuffer* buffer = Buffer_Get(bufferIndex);
  if (!buffer) {
    g_ReleaseConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferIndex);
    return -1;
  }
  if (buffer->m_UsedSize == 0) {
    g_ReleaseConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferIndex);
    return -1;
  }
  if (rate < 1000) rate = 1000;
  if (rate > 48000) rate = 48000;
  if (channels < 0 || channels > 2) {
    Error_Report("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
    return -1;
  }
  if (offset < 0) offset = 0;
  const int32_t used = buffer->m_UsedSize;
  // The sum is taken in 64 bits so that a large offset plus a large length cannot wrap and pass.
  // With 1000 bytes used, offset 600 and length 500 are refused, as 1100 > 1000.
  if (length < 0 || int64_t(offset) + length > used) {
    g_ReleaseConsole->Output(
        "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d", offset,
        length);
    return -1;
  }
  // A length of 0 means everything from the offset on: 1000 bytes used and offset 200 give 800.
  if (length == 0) length = used - offset;

  const size_t slot = FreeSlot(g_Audio.bufferSounds, 16);
  CAudioSound* sound = new CAudioSound();
  g_Audio.bufferSounds[slot] = sound;
  // Undoes the steps from here on. Setting the slot back to null lets FreeSlot hand it out again.
  auto discard = [&] {
    sound->FreeData();
    delete sound;
    g_Audio.bufferSounds[slot] = nullptr;
  };
  int32_t name = 0;
  alGenBuffers(1, &name);
  if (Audio_CheckError("Audio_CreateBufferSound(1)") != 0 || name == 0) {
    discard();
    return -1;
  }
  sound->mixerBuffer = name;
  const bool stereo = channels == kStereo;
  const int32_t bytes = format == kFormatU8 ? 1 : 2;
  int32_t alFormat = format == kFormatU8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  if (stereo) alFormat = format == kFormatU8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
  // Bytes for one sample moment over all channels: 1 for 8-bit mono, 2 for 16-bit mono or 8-bit
  // stereo, 4 for 16-bit stereo.
  const int32_t frameBytes = bytes * (stereo ? 2 : 1);
  // Only whole sample frames can be played.
  if (length % frameBytes != 0) {
    alDeleteBuffers(1, &name);
    // The name was just deleted, so the record must not carry it into discard().
    sound->mixerBuffer = -1;
    discard();
    g_ReleaseConsole->Output(
        "audio_create_buffer_sound: can't create buffer from this data - please check the parameters");
    return -1;
  }
  alBufferData(name, alFormat, buffer->m_pData + offset, length, rate);
  if (Audio_CheckError("Audio_CreateBufferSound(2)") != 0) {
    discard();
    g_ReleaseConsole->Output(
        "audio_create_buffer_sound: can't create buffer from this data - please check the parameters");
    return -1;
  }
  sound->channels = stereo ? 2 : 1;
  sound->sampleRate = rate;
  // Bytes to frames to seconds: 96000 bytes of 16-bit stereo are 24000 frames, which at 48000 Hz
  // last 0.5 seconds.
  sound->length = static_cast<float>(double(length) / double(frameBytes) / double(rate));
  sound->sourceBuffer = bufferIndex;
  // The reference is taken only once nothing can fail any more, so the error paths have none to
  // give back. Audio_FreeBufferSound is its counterpart.
  Buffer_AddAudioRef(bufferIndex);
  return AUDIO_BUFFER_SOUND_BASE + static_cast<int32_t>(slot);
}

// Returns 0 for an unknown or already freed id, which lets Audio_FreeScriptSounds call it for
// every slot, empty ones included.
int32_t Audio_FreeBufferSound(int32_t id) {
  CAudioSound** slot = Slot(g_Audio.bufferSounds, id, AUDIO_BUFFER_SOUND_BASE);
  if (!slot || !*slot) return 0;
  CAudioSound* sound = *slot;
  // Voices playing this sound are stopped first; a buffer still attached to a source cannot be
  // deleted.
  StopVoicesOf(id);
  // The mixer buffer goes first: the script buffer it points into may be
  // deleted as soon as its reference is gone.
  const int32_t source = sound->sourceBuffer;
  const int32_t name = sound->mixerBuffer;
  if (name > 0) alDeleteBuffers(1, &name);
  if (name > 0 && alIsBuffer(name)) {
    // Still queued somewhere: the mixer keeps reading the block, so the
    // script buffer keeps its reference (it can never be freed under it).
    g_ReleaseConsole->Output("audio_free_buffer_sound: buffer %d is still in use by the mixer\n", source);
  } else if (Buffer_Get(source)) {
    Buffer_ReleaseAudioRef(source);
  }
  sound->mixerBuffer = -1;
  sound->FreeData();
  delete sound;
  *slot = nullptr;
  return 1;
}

// ---------------------------------------------------------------------------
// Play queues

int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels) {
  if (channels < 0 || channels > 2) {
    Error_Report("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
    return -1;
  }
  if (rate < 1000) rate = 1000;
  if (rate > 48000) rate = 48000;
  if (format != kFormatU8 && format != kFormatS16) {
    Error_Report("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
    return -1;
  }
  const size_t slot = FreeSlot(g_Audio.playQueues, 1);
  CAudioSound* queue = new CAudioSound();
  // A queue holds no samples itself. Each queued piece is a separate buffer sound with its own
  // mixer buffer, so this record mainly keeps the settings those pieces are made with.
  queue->mixerBuffer = -1;
  queue->channels = 1;
  queue->length = 0.0f;
  queue->sampleRate = rate;
  queue->queueFormat = format;
  // The script's channel choice is kept here for the pieces queued later, while the record's own
  // channels field stays 1 even for a stereo queue.
  queue->queueChannels = channels;
  queue->playQueue = true;
  g_Audio.playQueues[slot] = queue;
  const int32_t id = AUDIO_PLAY_QUEUE_BASE + static_cast<int32_t>(slot);
  g_ReleaseConsole->Output("create queue %d\n", id);
  return id;
}

// Turns a range of a script buffer into a buffer sound and appends it to the source of the queue's
// voice. DrainSource frees that sound again once the mixer has finished with it, so the caller
// never receives its id.
int32_t Audio_QueueBufferSound(int32_t queueId, int32_t bufferIndex, int32_t offset, int32_t length) {
  if (Audio_Off()) return -1;
  CAudioSound** slot = Slot(g_Audio.playQueues, queueId, AUDIO_PLAY_QUEUE_BASE);
  if (!slot || !*slot) {
    g_ReleaseConsole->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
    return -1;
  }
  CAudioSound* queue = *slot;
  // Format, rate and channels come from the queue, not the caller, because OpenAL requires the
  // buffers queued on one source to share a format.
  const int32_t b =
      Audio_CreateBufferSound(bufferIndex, queue->queueFormat, queue->sampleRate, offset, length, queue->queueChannels);
  CAudioSound* sound = Audio_GetSound(b);
  if (!sound) {
    g_ReleaseConsole->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", b);
    return -1;
  }
  // The voice is allocated with the first piece and then reused, so later pieces follow on the
  // same source.
  if (!queue->boundVoice) {
    CAudioVoice* voice = Audio_AllocVoice(queueId, 10.0f);
    if (!voice) return -1;
    voice->voiceId = ++g_Audio.voiceCounter;
    voice->soundId = queueId;
    voice->gain = 1.0f;
    voice->fadeEndTime = 0;
    voice->listenerMask = g_Audio.listenerMask;
    voice->looping = false;
    voice->priority = 10.0f;
    const int32_t source = Audio_VoiceSource(voice);
    alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
    alSourcef(source, AL_GAIN, queue->gain);
    alSourcef(source, AL_PITCH, queue->pitch);
    // Relative to the listener, at its origin and with no distance model: the queue is heard at
    // its set gain wherever the listener is.
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alSourcei(source, AL_DISTANCE_MODEL, AL_NONE);
    queue->boundVoice = voice;
  }
  const int32_t source = Audio_VoiceSource(queue->boundVoice);
  if (sound->mixerBuffer > 0) {
    alSourceQueueBuffers(source, 1, &sound->mixerBuffer);
    // Reading the error also clears it, so the second check below reports only what went wrong
    // after this point.
    if (alGetError() != AL_NO_ERROR) g_ReleaseConsole->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
    // A looping source would replay its buffers instead of finishing with them, leaving
    // DrainSource nothing to collect.
    alSourcei(source, AL_LOOPING, 0);
  }
  if (alGetError() != AL_NO_ERROR)
    g_ReleaseConsole->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
  // While the voice stays bound, each call for this queue returns the same voice id.
  return queue->boundVoice->voiceId;
}

void Audio_DrainQueue(CAudioVoice* voice, int32_t queueId, bool shutdown) {
  // Only a queue's own voice is drained: the buffer of a voice that played a
  // buffer sound is that sound's, which lives on after the voice.
  const bool isQueue = queueId >= AUDIO_PLAY_QUEUE_BASE && queueId < AUDIO_STREAM_BASE;
  // The voice must still carry the queue's id. A voice that has been given another sound since
  // then is left alone.
  if (!voice || !isQueue || voice->soundId != queueId) return;
  DrainSource(Audio_VoiceSource(voice), queueId, shutdown, true);
}

int32_t Audio_FreePlayQueue(int32_t queueId) {
  CAudioSound** slot = Slot(g_Audio.playQueues, queueId, AUDIO_PLAY_QUEUE_BASE);
  if (!slot || !*slot) return 0;
  CAudioSound* queue = *slot;
  if (CAudioVoice* voice = queue->boundVoice) {
    const int32_t source = Audio_VoiceSource(voice);
    // Stopping a source that has never played has no effect in OpenAL and leaves its buffers
    // pending. Playing it first makes the stop count for certain, and a stopped source reports its
    // whole queue as processed, so the drain below empties it.
    alSourcePlay(source);
    alSourceStop(source);
    // Marks every event of this last drain as a shutdown, so a script can tell buffers returned by
    // freeing the queue from buffers that were played.
    DrainSource(source, queueId - AUDIO_PLAY_QUEUE_BASE, true, true);
    // The queue is forgotten before the voice lets go of its source, so the
    // release finds nothing left to drain.
    voice->soundId = -1;
    alSourceStop(source);
    Audio_ReleaseVoice(voice);
  }
  queue->FreeData();
  delete queue;
  *slot = nullptr;
  return 1;
}

// Collects finished buffers while the queues live on, hence the false shutdown mark. Voices with a
// stop countdown running are passed over, and the search ends at the first match because a queue
// is bound to one voice.
void Audio_TickPlayQueues() {
  for (size_t i = 0; i < g_Audio.playQueues.size(); ++i) {
    if (!g_Audio.playQueues[i]) continue;
    const int32_t id = AUDIO_PLAY_QUEUE_BASE + static_cast<int32_t>(i);
    for (CAudioVoice* voice : g_Audio.voices)
      if (voice->stopCountdown == 0 && voice->soundId == id) {
        Audio_DrainQueue(voice, id, false);
        break;
      }
  }
}

// ---------------------------------------------------------------------------
// Streams

int32_t Audio_CreateStream(const char* fileName) {
  if (!fileName) fileName = "";
  char path[2048];
  // The empty text stands for "not found": it is filled only if one of the two lookups succeeds.
  path[0] = '\0';
  // A file in the save area takes precedence over one of the same name in the bundle.
  if (File_SaveExists(fileName)) File_SavePath(path, sizeof path, fileName);
  else if (File_BundleExists(fileName)) File_BundlePath(path, sizeof path, fileName);
  if (path[0] == '\0') {
    g_ReleaseConsole->Output("audio_create_stream : could not file file '%s'\n", fileName);
    return -1;
  }
  const size_t slot = FreeSlot(g_Audio.streams, 1);
  CAudioSound* stream = new CAudioSound();
  stream->streamed = true;
  stream->compressed = true;
  stream->fileName = String_Duplicate(path);
  // Each field gets its own copy, so the two can be released independently.
  stream->resolvedPath = String_Duplicate(path);
  // The stream has no mixer buffer of its own here; what identifies its data is the path.
  stream->mixerBuffer = 0;
  stream->channels = 1;
  stream->length = 0.0f;
  g_Audio.streams[slot] = stream;
  const int32_t id = AUDIO_STREAM_BASE + static_cast<int32_t>(slot);
  g_ReleaseConsole->Output("create stream %d\n", id);
  return id;
}

int32_t Audio_DestroyStream(int32_t id) {
  // Stream ids end where voice ids begin, so passing a voice id is reported as invalid rather than
  // looked up.
  if (id < AUDIO_STREAM_BASE || id >= AUDIO_VOICE_BASE) {
    g_ReleaseConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
    return -1;
  }
  CAudioSound** slot = Slot(g_Audio.streams, id, AUDIO_STREAM_BASE);
  // A second destroy of the same stream returns -1. The record stays in its slot after the first
  // one, so FreeSlot does not give the id to a new stream while something may still refer to it.
  if (!slot || !*slot || (*slot)->destroyed) return -1;
  StopVoicesOf(id);
  (*slot)->destroyed = true;
  return 1;
}

// ---------------------------------------------------------------------------
// Sync groups

int32_t Audio_CreateSyncGroup(bool loop) {
  const int32_t group = g_OggAudio.CreateSyncGroup(loop);
  Audio_CheckError("Audio_CreateSyncGroup");
  return group;
}
void Audio_DestroySyncGroup(int32_t group) { g_OggAudio.DestroySyncGroup(group); }
void Audio_StartSyncGroup(int32_t group) { g_OggAudio.StartSyncGroup(group); }
void Audio_StopSyncGroup(int32_t group) { g_OggAudio.StopSyncGroup(group); }
void Audio_PauseSyncGroup(int32_t group) { g_OggAudio.PauseSyncGroup(group); }
void Audio_ResumeSyncGroup(int32_t group) { g_OggAudio.ResumeSyncGroup(group); }
double Audio_SyncGroupGetTrackPos(int32_t group) { return g_OggAudio.GetSyncGroupTrackPos(group); }
bool Audio_SyncGroupIsPlaying(int32_t group) { return !Audio_Off() && g_OggAudio.IsSyncGroupPlaying(group); }

void Audio_SyncGroupDebug(int32_t group) {
  // The flag word is replaced, not merged: -1 sets it to 0 and any other group sets it to 32.
  g_EngineOptions.DebugOverlayFlags = group == -1 ? 0u : 32u;
  g_OggAudio.SetDebugSyncGroup(group);
}

// The sound must exist, be Ogg data and belong to a loaded audio group; each failed test is
// reported and returns -1 before the Ogg player is involved.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId) {
  if (Audio_Off()) return -1;
  CAudioSound* sound = Audio_GetSound(soundId);
  if (!sound) {
    g_ReleaseConsole->Output("Error: no sound exists for soundid %d\n", soundId);
    return -1;
  }
  if (!sound->IsOgg()) {
    g_ReleaseConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
    return -1;
  }
  if (!g_AudioGroups.IsLoaded(sound->group)) {
    g_ReleaseConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
    return -1;
  }
  // The bundle path of a streamed sound is worked out at its first use and kept, so later plays
  // skip this step. File_BundlePath signals success with 0.
  if (sound->streamed && !sound->resolvedPath && sound->fileName) {
    char path[1024];
    if (File_BundlePath(path, sizeof path, sound->fileName) == 0 && path[0] != '\0' &&
        File_BundleExists(sound->fileName))
      sound->resolvedPath = String_Duplicate(path);
  }
  return g_OggAudio.PlaySound(-1, sound, false, 0.0f, 1u, group);
}

// ---------------------------------------------------------------------------
// Recording

int32_t Audio_EnumerateRecorders() {
  // The old list is released first, so device indices from an earlier enumeration may name other
  // devices afterwards.
  for (char* name : g_Audio.recorderNames) MEM_FREE(name);
  g_Audio.recorderNames.clear();
  // With no device given, OpenAL returns all names in one block, each ended by a NUL and the block
  // by an empty name. A block with "Mic", "Line" and the empty name gives 2.
  const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  while (list && *list) {
    g_Audio.recorderNames.push_back(String_Duplicate(list));
    // Steps over the name and its NUL to the start of the next name.
    list += std::strlen(list) + 1;
  }
  return static_cast<int32_t>(g_Audio.recorderNames.size());
}

int32_t Audio_GetRecorderCount() { return Audio_EnumerateRecorders(); }

// Works on the names of the last enumeration, so before Audio_EnumerateRecorders has run there are
// no devices to describe.
int32_t Audio_GetRecorderInfo(int32_t device) {
  const int32_t count = static_cast<int32_t>(g_Audio.recorderNames.size());
  if (device < 0 || device > count) {
    g_ReleaseConsole->Output("audio_get_recorder_info: device %d not available\n", device);
    return -1;
  }
  // An index equal to the count gets past the range test above; it becomes null here instead of
  // reading beyond the list, and is reported as not attached.
  const char* name = device < count ? g_Audio.recorderNames[static_cast<size_t>(device)] : nullptr;
  if (!name || !*name) {
    g_ReleaseConsole->Output("audio_get_recorder_info: device %d no longer attached\n", device);
    return -1;
  }
  // These values describe what Audio_StartRecording opens: 16-bit samples, 16000 Hz, one channel.
  // They are not read from the device.
  return DsMap_CreateWithPairs(5, "name", 0.0, name, "index", double(device), nullptr, "data_format", 4.0, nullptr,
                               "sample_rate", 16000.0, nullptr, "channels", 0.0, nullptr);
}

// Takes a recorder slot, as returned by Audio_StartRecording, and not a device index.
CAudioRecorder* Audio_GetRecorder(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(g_Audio.recorders.size())) return nullptr;
  return g_Audio.recorders[static_cast<size_t>(index)];
}

// Compares names rather than indices, so an open recorder is still found when a new enumeration
// has put its device at another position.
CAudioRecorder* Audio_FindRecorder(int32_t device) {
  if (device < 0 || device >= static_cast<int32_t>(g_Audio.recorderNames.size())) return nullptr;
  const char* name = g_Audio.recorderNames[static_cast<size_t>(device)];
  for (CAudioRecorder* recorder : g_Audio.recorders)
    if (recorder && recorder->deviceName && name && std::strcmp(recorder->deviceName, name) == 0) return recorder;
  return nullptr;
}

int32_t Audio_StartRecording(int32_t device) {
  const int32_t count = static_cast<int32_t>(g_Audio.recorderNames.size());
  if (device < 0 || device > count) {
    g_ReleaseConsole->Output("audio_start_recording: device %d out of range\n", device);
    return -1;
  }
  const char* name = device < count ? g_Audio.recorderNames[static_cast<size_t>(device)] : nullptr;
  if (!name || !*name) {
    g_ReleaseConsole->Output("audio_start_recording: device %d not available\n", device);
    return -1;
  }
  CAudioRecorder* recorder = Audio_FindRecorder(device);
  if (!recorder) {
    // Reuses the first empty slot and grows the table only when there is none. Recorders never
    // change slots, because the slot number is the script's handle.
    size_t slot = g_Audio.recorders.size();
    for (size_t i = 0; i < g_Audio.recorders.size(); ++i)
      if (!g_Audio.recorders[i]) {
        slot = i;
        break;
      }
    if (slot == g_Audio.recorders.size()) g_Audio.recorders.push_back(nullptr);
    recorder = new CAudioRecorder();
    g_Audio.recorders[slot] = recorder;
    // The device buffer holds 32000 samples, two seconds at 16000 Hz. Audio_TickRecorders has to
    // come round within that time or samples are lost.
    recorder->device = alcCaptureOpenDevice(name, 16000, AL_FORMAT_MONO16, 32000);
    Audio_CheckError("alcCaptureOpenDevice");
    if (!recorder->device) {
      // The slot is emptied again, so the ticking code never meets a recorder without a device.
      delete recorder;
      g_Audio.recorders[slot] = nullptr;
      g_ReleaseConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", name);
      return -1;
    }
    recorder->sampleRate = 16000;
    recorder->format = AL_FORMAT_MONO16;
    recorder->deviceName = String_Duplicate(name);
  } else if (recorder->recording) {
    g_ReleaseConsole->Output("audio_start_recording: device %d already recording\n", device);
    return -1;
  }
  alcCaptureStart(recorder->device);
  Audio_CheckError("alcCaptureStart");
  recorder->recording = true;
  // The result is the recorder's slot, not the device index passed in. Audio_StopRecording expects
  // this number, and the recording events carry it as channel_index.
  for (size_t i = 0; i < g_Audio.recorders.size(); ++i)
    if (g_Audio.recorders[i] == recorder) return static_cast<int32_t>(i);
  g_ReleaseConsole->Output("audio_start_recording: error finding recording device\n");
  return -1;
}

// Stops and closes the device and frees the record, so the index is invalid afterwards and may go
// to the next recording. Samples captured since the last tick are not delivered.
int32_t Audio_StopRecording(int32_t index) {
  CAudioRecorder* recorder = Audio_GetRecorder(index);
  if (!recorder || !recorder->recording) {
    g_ReleaseConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", index);
    return -1;
  }
  alcCaptureStop(recorder->device);
  alcCaptureCloseDevice(recorder->device);
  FreeRecorder(static_cast<size_t>(index));
  return 0;
}

// Hands captured sound to the script in pieces: once more than a tenth of a second is waiting,
// everything available goes into a new buffer and one event announces it. Smaller amounts stay in
// the device until a later tick.
void Audio_TickRecorders() {
  for (size_t i = 0; i < g_Audio.recorders.size(); ++i) {
    CAudioRecorder* recorder = g_Audio.recorders[i];
    if (!recorder || !recorder->recording) continue;
    // Stays 0 if the query fails, which skips the recorder for this tick.
    int32_t available = 0;
    alcGetIntegerv(recorder->device, ALC_CAPTURE_SAMPLES, 1, &available);
    // The quotient is single precision: a tenth of a second (1600 samples at
    // 16000 Hz) is just above 0.1.
    if (available <= 0 || !(static_cast<float>(available) / static_cast<float>(recorder->sampleRate) > 0.1)) continue;
    // Two bytes for each 16-bit mono sample: 1600 samples need 3200 bytes.
    const int32_t index = Buffer_Create(available * 2, 3, 0);
    IBuffer* buffer = Buffer_Get(index);
    // Nothing has been taken from the device yet, so the samples are still there for the next
    // tick.
    if (!buffer) continue;
    alcCaptureSamples(recorder->device, buffer->m_pData, available);
    // The samples were written straight into the memory, so the used size has to be set by hand;
    // it is capped at the buffer's real size.
    buffer->m_UsedSize = available * 2 < buffer->m_Size ? available * 2 : buffer->m_Size;
    const int32_t map = DsMap_CreateWithPairs(3, "buffer_id", double(index), nullptr, "channel_index", double(i),
                                              nullptr, "data_len", double(buffer->m_UsedSize), nullptr);
    Async_PostEventWithBuffer(map, index, kRecordingEvent);
  }
}

void Audio_StopAllRecorders() {
  // Closes the devices that are recording. Empty slots fail the check in Audio_StopRecording and
  // only cause a message there.
  for (size_t i = 0; i < g_Audio.recorders.size(); ++i) Audio_StopRecording(static_cast<int32_t>(i));
  for (size_t i = 0; i < g_Audio.recorders.size(); ++i)
    if (g_Audio.recorders[i]) FreeRecorder(i);
  g_Audio.recorders.clear();
  for (char* name : g_Audio.recorderNames) MEM_FREE(name);
  g_Audio.recorderNames.clear();
}

void Audio_FreeScriptSounds() {
  // Buffer sounds go through the full release, which stops their voices and gives back the
  // references on script buffers. Deleting them directly would keep those buffers held.
  for (size_t i = 0; i < g_Audio.bufferSounds.size(); ++i)
    Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE + static_cast<int32_t>(i));
  g_Audio.bufferSounds.clear();
  // Queues and streams hold no such reference, so their records are deleted directly and no
  // playback events are posted. Streams that were merely marked as destroyed are removed here too.
  for (std::vector<CAudioSound*>* table : {&g_Audio.playQueues, &g_Audio.streams}) {
    for (CAudioSound* sound : *table) {
      if (!sound) continue;
      sound->FreeData();
      delete sound;
    }
    table->clear();
  }
}
