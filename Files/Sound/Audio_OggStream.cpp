// The stream player: Ogg Vorbis sounds decoded while they play by the group
// threads, and sync groups mixed in software by their own threads. The main
// thread writes requests under a group's lock; each thread takes a copy of
// them once per 16 ms cycle and works on the mixer without the lock.
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Files/IO/FileAccess.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_State.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/DEVadaVE/AL.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "Platform/TextUtils.h"
#include "Platform/Thread.h"
#include "Platform/Timing.h"

// Turns main-thread calls into request bits and pending sounds, which worker threads act on. A
// stream group thread opens a channel's sound, decodes it into two alternating halves and keeps
// the channel's own AL source fed through a two-buffer queue. A sync group thread decodes its
// members at one shared frame position and adds them into a single queue on one source. Results
// come back through atomics such as active and mode, while error text waits in a sink until Tick
// prints it. Tick also releases voices whose channels have ended, deletes destroyed streams once
// nothing holds them, and frees sync groups whose thread has quit. Init has to run before stream
// playback, as it creates the groups that source indices map onto.
COggAudio g_OggAudio;

namespace {

// Bytes in one decode or mix half. In stereo 16-bit data that is 4096 frames, about 93 ms at 44100
// Hz, so a queue of two halves outlasts several 16 ms cycles.
constexpr int32_t kHalf = 16384;
constexpr int32_t kSyncMembers = 32;
// Request bits that combine in one byte: play with loop and seek is 0x13.
constexpr uint8_t kPlay = 0x01, kLoop = 0x02, kStop = 0x08, kSeek = 0x10;

// Where a thread's messages wait for the main thread.
struct ErrorSink {
  // Borrowed from the owner. In a group it is the same mutex that guards the requests, so Report
  // must be called after the thread has released the group lock.
  Mutex* mutex = nullptr;
  std::string text;
  bool hasError = false;
  void Report(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    mutex->Lock();
    // A line that would push the text past 2047 bytes is dropped whole, which bounds the text if a
    // thread keeps failing between two prints.
    if (text.size() + std::strlen(line) <= 2047) text += line;
    hasError = true;
    mutex->Unlock();
  }
  // Main thread: prints and empties the text.
  void Print(int32_t index) {
    mutex->Lock();
    if (hasError && !text.empty()) {
      g_ReleaseConsole->Output("(%d): ", index);
      // The text goes through "%s" because it can hold file paths, whose percent signs must not be
      // read as formats.
      g_ReleaseConsole->Output("%s", text.c_str());
    }
    text.clear();
    hasError = false;
    mutex->Unlock();
  }
};

// One decoder with its two decode halves. In a stream group it also drives an AL source and two
// buffers of its own; as a sync group member it only decodes, and the group owns the source and
// buffers. The decoder keeps a pointer to the memory field while open, so a channel must not be
// moved or copied then.
struct SOggChannel {
  OggVorbis_File vorbis{};
  bool open = false;
  FILE* file = nullptr;
  OggMemSource memory{};
  int32_t channels = 1;
  int32_t rate = 0;
  uint8_t* decodeMemory = nullptr;  // two halves of kHalf bytes
  int32_t currentHalf = 0;
  int32_t buffers[2] = {0, 0};
  bool buffersMade = false;
  int32_t source = 0;
  int32_t sourceIndex = -1;
  // Written by the main thread under the group lock.
  uint8_t request = 0;
  // The sound is borrowed, not owned. Tick checks this field before deleting a destroyed stream,
  // since the thread may not have picked the request up yet.
  CAudioSound* pendingSound = nullptr;
  uint32_t listenerMask = 1;
  float seekSeconds = 0.0f;
  // The thread's copies.
  uint8_t requestCopy = 0;
  // Taken from pendingSound when the thread accepts a play request, so a later request can't
  // change the sound in the middle of a cycle.
  CAudioSound* sound = nullptr;
  int32_t seekMilliseconds = 0;
  // 0 is stopped, 1 plays once, 2 loops, and 3 means no more data will be queued and the source is
  // playing out what it has.
  std::atomic<int32_t> mode{0};
  // PlaySound sets this for a stream channel as soon as it asks for playback, and the thread
  // clears it when the sound ends or fails. Tick releases the voice once it reads false.
  std::atomic<bool> active{false};
  std::atomic<int32_t> buffersFinished{0};
  float gain = 1.0f;
  // The large default keeps the position modulo this length unchanged until a real length is read.
  int64_t lengthFrames = std::numeric_limits<int64_t>::max();

  bool Init(int32_t sourceName, int32_t index) {
    source = sourceName;
    sourceIndex = index;
    Audio_CheckError("SOggChannel before alGenBuffers");
    alGenBuffers(2, buffers);
    Audio_CheckError("SOggChannel alGenBuffers");
    buffersMade = buffers[0] != 0 && buffers[1] != 0;
    return buffersMade;
  }
  void Free() {
    Close();
    if (buffersMade) alDeleteBuffers(2, buffers);
    buffersMade = false;
    MEM_FREE(decodeMemory);
    decodeMemory = nullptr;
  }
  void Close() {
    // Only a successfully opened decoder may be cleared. Because ov_clear closes the file too, the
    // pointer is merely forgotten below; closing it again would be a double close.
    if (open) ov_clear(&vorbis);  // closes the file through its callbacks
    open = false;
    file = nullptr;
  }
  // Opens the decoder over the sound (its file or its bytes).
  bool Open(CAudioSound* s, ErrorSink* sink) {
    Close();
    if (!s) return false;
    // A group starts all its channels at once; most never play, so a
    // channel's decode halves are made when it first opens a sound.
    if (!decodeMemory)
      decodeMemory = static_cast<uint8_t*>(MemoryManager_Alloc(2 * kHalf, "Files\\Sound\\Audio_Ogg", 120, true));
    // Runs after Close, so the previous decoder's state has been released before it is wiped.
    std::memset(&vorbis, 0, sizeof vorbis);
    if (s->streamed) {
      const char* path = s->resolvedPath ? s->resolvedPath : "";
      file = std::fopen(path, "rb");
      if (!file) {
        sink->Report("Could not open Ogg file %s\n", path);
        return false;
      }
      const int result = ov_open(file, &vorbis, nullptr, 0);
      if (result < 0) {
        sink->Report("ov_open error %d\n", result);
        // A failed ov_open leaves the file with the caller, so it is closed here by hand.
        std::fclose(file);
        file = nullptr;
        return false;
      }
    } else {
      // Kept in the channel rather than on the stack because the read and seek callbacks use it
      // for as long as the decoder is open.
      memory = OggMemSource{s->compressedData, s->compressedSize, 0};
      const ov_callbacks callbacks{&OggMem_Read, &OggMem_Seek, &OggMem_Close, &OggMem_Tell};
      // Missing data takes the same error path as a failed open, without calling the decoder.
      const int result = s->compressedData ? ov_open_callbacks(&memory, &vorbis, nullptr, 0, callbacks) : -1;
      if (result < 0) {
        sink->Report("ov_open_callbacks error %d\n", result);
        return false;
      }
    }
    open = true;
    const vorbis_info* info = ov_info(&vorbis, -1);
    // No stream info gives 0 channels, which the check below rejects. That check also protects
    // Decode, which divides by the channel count.
    channels = info ? info->channels : 0;
    rate = info ? static_cast<int32_t>(std::min<long>(info->rate, 0x7FFFFFFF)) : 0;
    if (channels < 1 || channels > 2 || rate < 1) {
      // The mixer plays mono and stereo 16-bit data only.
      sink->Report("Ogg stream has %d channels at %d Hz: not played\n", channels, rate);
      Close();
      return false;
    }
    return true;
  }
  // Decodes up to one half; the bytes decoded (0 at the end or on an error).
  int32_t Decode(bool loop, ErrorSink* sink) {
    uint8_t* out = decodeMemory + currentHalf * kHalf;
    int32_t filled = 0;
    int bitstream = 0;
    // Set by a rewind and cleared by the next data, so two ends in a row with nothing between them
    // leave the loop.
    bool rewound = false;
    while (open && filled < kHalf) {
      const long got = ov_read(&vorbis, reinterpret_cast<char*>(out + filled), kHalf - filled, &bitstream);
      if (got > 0) {
        filled += static_cast<int32_t>(got);
        rewound = false;
      } else if (got < 0) {
        sink->Report("ov_read error: %d\n", static_cast<int>(got));
        // Flips the half itself on an error; Fill compares halves to see this and doesn't flip it
        // back.
        currentHalf ^= 1;
        return 0;
      } else {
        // A stream that yields nothing even from its start would spin.
        if (!loop || rewound) break;
        const int result = ov_raw_seek(&vorbis, 0);
        if (result != 0) {
          sink->Report("ov_raw_seek error %d\n", result);
          break;
        }
        rewound = true;
      }
    }
    filled -= filled % (2 * channels);  // whole frames only
    return filled;
  }
  // FillBuffer: decodes into the current half and hands it to the buffer.
  int32_t Fill(int32_t buffer, bool loop, ErrorSink* sink) {
    // Remembered before decoding, since Decode may change currentHalf.
    const int32_t half = currentHalf;
    const int32_t bytes = Decode(loop, sink);
    if (bytes > 0)
      alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, decodeMemory + half * kHalf, bytes,
                   rate);
    // Moves on by exactly one half per call, whether data came, the stream ended or Decode had
    // already flipped on an error. The next decode therefore doesn't write over the half just
    // handed out.
    if (bytes > 0 || currentHalf == half) currentHalf ^= 1;
    return bytes;
  }
  // The source must be stopped first: stopping marks the whole queue as processed, and AL refuses
  // to unqueue buffers that are still pending.
  void UnqueueAll() {
    int32_t queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    for (int32_t i = 0; i < queued; ++i) {
      int32_t name = 0;
      alSourceUnqueueBuffers(source, 1, &name);
    }
  }
  // Does nothing when already stopped. It leaves active alone on purpose of the callers: when a
  // new sound replaces an old one, PlaySound has already set active for the new one.
  void Stop() {
    if (mode.load() == 0) return;
    alSourceStop(source);
    UnqueueAll();
    Close();
    mode = 0;
    buffersFinished = 0;
  }
};

// Fills and queues the channel's buffers and plays; false when nothing came.
bool PrimeAndPlay(SOggChannel& c, ErrorSink* sink) {
  c.currentHalf = 0;
  const bool loop = c.mode.load() == 2;
  if (c.Fill(c.buffers[0], loop, sink) == 0) return false;
  int32_t count = 1;
  if (c.Fill(c.buffers[1], loop, sink) > 0) count = 2;
  else c.mode = loop ? 2 : 3;
  alSourceQueueBuffers(c.source, count, c.buffers);
  alSourcePlay(c.source);
  return true;
}

// The thread uses the channels without the lock, so the list may change only before the thread
// starts or after it has been joined.
struct OggStreamGroup {
  int32_t index = 0;
  Mutex mutex{"OggMutex"};
  ErrorSink errors;
  std::atomic<bool> quit{false};
  bool started = false;
  // Remembers that the thread could not be created, so StartGroup doesn't try again on later
  // calls.
  bool failed = false;
  std::vector<SOggChannel*> channels;
  Thread thread;

  OggStreamGroup() { errors.mutex = &mutex; }
};

// Members share one position, one mix and one source, which keeps them in step. The main thread
// fills members and sets requests under the lock; the thread owns the mixing state.
struct OggSyncGroup {
  int32_t index = 0;
  Mutex mutex{"OggMutex"};
  ErrorSink errors;
  // Set by the thread itself when a member can't be opened. Tick then frees the group, whereas
  // stopFlag is how the main thread asks the thread to leave.
  std::atomic<bool> quit{false};
  std::atomic<bool> stopFlag{false};
  bool loop = false;
  SOggChannel members[kSyncMembers];
  int32_t soundsAdded = 0;
  bool playRequest = false, stopRequest = false, pauseRequest = false, resumeRequest = false;
  // Used by the main thread only. It follows the last start or stop request, not the state of the
  // source.
  bool playing = false;
  uint8_t* mixMemory = nullptr;  // two halves of kHalf bytes
  int32_t currentHalf = 0;
  int32_t buffers[2] = {0, 0};
  int32_t source = 0;
  // The frame at which the next block is mixed, counted from the start of play without wrapping;
  // each member wraps it to its own length.
  std::atomic<int64_t> syncPosition{0};
  std::atomic<int64_t> queuedPosition{0};
  int32_t underruns = 0;
  int32_t format = AL_FORMAT_STEREO16;
  int32_t rate = 44100;
  int32_t frameChannels = 2;
  // How many members, from index 0, the mixer visits. Zero means nothing is playing and turns
  // refilling off.
  int32_t opened = 0;
  Thread thread;

  OggSyncGroup() { errors.mutex = &mutex; }
};

struct PlayerState {
  int32_t groupCount = 0;
  int32_t sourceCount = 0;
  int32_t sourcesPerPlayer = 0;
  std::vector<OggStreamGroup*> groups;
  // The index is the handle callers hold, so a freed group leaves a null slot instead of shifting
  // the others.
  std::vector<OggSyncGroup*> syncGroups;
  int32_t syncHighWater = 0;
  int32_t debugSyncGroup = -1;
};
PlayerState s_player;

// ---------------------------------------------------------------------------
// Stream groups

void StartChannel(SOggChannel& c, bool loop, bool seek, ErrorSink* sink) {
  if (!c.Open(c.sound, sink)) {
    c.active = false;
    return;
  }
  c.mode = loop ? 2 : 1;
  c.buffersFinished = 0;
  // AL won't queue buffers on a source that has a static buffer attached, so that buffer is
  // detached first.
  alSourcei(c.source, AL_BUFFER, 0);
  if (int32_t e = alGetError(); e != AL_NO_ERROR) sink->Report("AL Error %x detaching buffer", e);
  // Looping is done by the decoder. A source that looped by itself would never report its buffers
  // as processed, and the queue would not be refilled.
  alSourcei(c.source, AL_LOOPING, 0);
  if (int32_t e = alGetError(); e != AL_NO_ERROR) sink->Report("AL Error %x set looping to false", e);
  // The seek comes before priming so that the first queued half already starts at the wanted time.
  // Tremor's ov_time_seek takes milliseconds.
  if (seek && c.seekMilliseconds > 0) ov_time_seek(&c.vorbis, c.seekMilliseconds);
  if (!PrimeAndPlay(c, sink)) {
    c.Stop();
    c.active = false;
    return;
  }
  alcSetListenerMask(c.listenerMask);
}

// Drops the queued audio, moves the decoder and primes the queue again, so the new position is
// heard without first playing up to two old halves. A stopped channel ignores the seek.
void SeekChannel(SOggChannel& c, ErrorSink* sink) {
  if (c.mode.load() == 0 || !c.open) return;
  int32_t state = AL_INITIAL;
  // Read before the stop, because priming starts the source and a paused channel has to be paused
  // again afterwards.
  alGetSourcei(c.source, AL_SOURCE_STATE, &state);
  alSourceStop(c.source);
  c.UnqueueAll();
  c.buffersFinished = 0;
  ov_time_seek(&c.vorbis, c.seekMilliseconds);
  if (!PrimeAndPlay(c, sink)) {
    c.Stop();
    c.active = false;
    return;
  }
  alSourcef(c.source, AL_SAMPLE_OFFSET, 0.0f);
  if (state == AL_PAUSED) alSourcePause(c.source);
}

// Recycles played buffers. Once Fill yields nothing, mode 3 makes this loop only remove buffers,
// and the channel is closed when the source has stopped by itself.
void RefillChannel(SOggChannel& c, ErrorSink* sink) {
  int32_t processed = 0;
  alGetSourcei(c.source, AL_BUFFERS_PROCESSED, &processed);
  for (int32_t i = 0; i < processed; ++i) {
    int32_t name = 0;
    alSourceUnqueueBuffers(c.source, 1, &name);
    ++c.buffersFinished;
    if (c.mode.load() == 3) continue;
    if (c.Fill(name, c.mode.load() == 2, sink) == 0) c.mode = 3;
    else alSourceQueueBuffers(c.source, 1, &name);
  }
  int32_t state = AL_INITIAL;
  alGetSourcei(c.source, AL_SOURCE_STATE, &state);
  if (state != AL_STOPPED) return;
  if (c.mode.load() == 3) {
    c.Stop();
    c.active = false;
  } else {
    // The source stopped although the sound isn't over: the queue ran dry before the thread
    // refilled it, so it is started again.
    alSourcePlay(c.source);
  }
}

int StreamThread(Thread* thread) {
  OggStreamGroup* group = static_cast<OggStreamGroup*>(thread->argument);
  for (;;) {
    const int64_t begin = Timing_Now();
    group->mutex.Lock();
    const bool quit = group->quit.load();
    for (SOggChannel* c : group->channels) {
      // Copied and cleared under one lock, so a request is acted on once and one written during
      // the cycle waits for the next.
      c->requestCopy = c->request;
      c->request = 0;
      if (c->requestCopy & kPlay) c->sound = c->pendingSound;
      // Taken with the request bits so both belong to the same call; 1.5 seconds becomes 1500.
      c->seekMilliseconds = static_cast<int32_t>(c->seekSeconds * 1000.0f);
    }
    group->mutex.Unlock();
    if (quit) break;
    for (SOggChannel* c : group->channels) {
      const uint8_t request = c->requestCopy;
      if (request == 0 && c->mode.load() == 0) continue;
      // A play request also stops the old sound first. Only a plain stop clears active, as a play
      // request has just had it set for the new sound.
      if ((request & kPlay) || request == kStop) {
        c->Stop();
        if (request == kStop) c->active = false;
      }
      // Play together with seek is a start at an offset; seek alone moves the sound already
      // playing.
      if (request & kPlay) StartChannel(*c, (request & kLoop) != 0, (request & kSeek) != 0, &group->errors);
      else if (request & kSeek) SeekChannel(*c, &group->errors);
      if (c->mode.load() != 0) RefillChannel(*c, &group->errors);
    }
    // Timing_Now counts microseconds. A cycle that took 5 ms sleeps 11 ms, and one of 16 ms or
    // more goes on without sleeping.
    const int64_t spent = (Timing_Now() - begin) / 1000;
    if (spent < 16) Thread_Sleep(static_cast<int>(16 - spent));
  }
  for (SOggChannel* c : group->channels) {
    c->Stop();
    c->active = false;
  }
  return 0;
}

// Starts the group's thread and channels on first use; false when it cannot run.
bool StartGroup(int32_t g) {
  if (g < 0 || g >= static_cast<int32_t>(s_player.groups.size())) return false;
  OggStreamGroup* group = s_player.groups[static_cast<size_t>(g)];
  if (group->started) return true;
  if (group->failed) return false;
  // Ten sources over four groups give sourcesPerPlayer 8 and so two channels per group.
  const int32_t n = s_player.groupCount > 0 ? s_player.sourcesPerPlayer / s_player.groupCount : 0;
  // Checks the group's highest source index against the sources that exist, in 64 bits so the
  // product can't overflow. This case doesn't set failed, so a later call may still succeed.
  if (n < 1 || g + int64_t(s_player.groupCount) * (n - 1) >= int64_t(g_Audio.sourceIds.size())) return false;
  for (int32_t i = 0; i < n; ++i) {
    // Groups take sources in turn: with four groups, group 1 gets sources 1, 5, 9 and so on.
    // ChannelOf does the reverse.
    const int32_t index = g + s_player.groupCount * i;
    SOggChannel* c = new SOggChannel();
    c->Init(g_Audio.sourceIds[static_cast<size_t>(index)], index);
    group->channels.push_back(c);
  }
  group->quit = false;
  if (!group->thread.Start(&StreamThread, group, "OggThread", kThreadPriorityTimeCritical)) {
    g_ReleaseConsole->Output("Error %d creating ogg thread\n", group->thread.lastError);
    for (SOggChannel* c : group->channels) {
      c->Free();
      delete c;
    }
    group->channels.clear();
    group->failed = true;
    return false;
  }
  group->started = true;
  return true;
}

// The remainder picks the group and the quotient the channel: with four groups, source 9 is
// channel 2 of group 1. Callers that only pause, resume or query pass false for start, so they
// don't create a thread.
SOggChannel* ChannelOf(int32_t sourceIndex, bool start) {
  if (sourceIndex < 0 || s_player.groupCount < 1) return nullptr;
  const int32_t g = sourceIndex % s_player.groupCount;
  const int32_t c = sourceIndex / s_player.groupCount;
  if (g >= static_cast<int32_t>(s_player.groups.size())) return nullptr;
  if (start) StartGroup(g);
  OggStreamGroup* group = s_player.groups[static_cast<size_t>(g)];
  if (!group->started || c >= static_cast<int32_t>(group->channels.size())) return nullptr;
  return group->channels[static_cast<size_t>(c)];
}

// Valid only after ChannelOf returned a channel for the same index, since nothing is checked here.
OggStreamGroup* GroupOf(int32_t sourceIndex) {
  return s_player.groups[static_cast<size_t>(sourceIndex % s_player.groupCount)];
}

void StopGroupThread(OggStreamGroup* group) {
  if (!group->started) return;
  group->mutex.Lock();
  group->quit = true;
  group->mutex.Unlock();
  // The channels may be freed only after the thread has left, because it works on them without the
  // lock.
  group->thread.WaitForExit();
  group->errors.Print(group->index);
  for (SOggChannel* c : group->channels) {
    c->Free();
    delete c;
  }
  group->channels.clear();
  group->started = false;
}

// ---------------------------------------------------------------------------
// Sync groups

OggSyncGroup* SyncGroup(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(s_player.syncGroups.size())) return nullptr;
  return s_player.syncGroups[static_cast<size_t>(index)];
}

// 4096 frames for a stereo mix, 8192 for mono.
int64_t BlockFrames(const OggSyncGroup* g) { return kHalf / (2 * g->frameChannels); }

// FillBufferSync of every opened member into the current half.
void MixMembers(OggSyncGroup* g) {
  uint8_t* out = g->mixMemory + g->currentHalf * kHalf;
  for (int32_t m = 0; m < g->opened; ++m) {
    SOggChannel& c = g->members[m];
    if (!c.active.load() || !c.open || !c.sound) continue;
    const float g1 = c.sound->gain;
    // Skips decoding while the member is silent at both ends of the ramp. Its decoder falls
    // behind, and the position check below brings it back in step when it is heard again.
    if (c.gain < 0.01f && g1 < 0.01f) continue;
    // Members with no frames are closed rather than divided by.
    if (c.lengthFrames <= 0) {
      c.Close();
      c.mode = 0;
      c.buffersFinished = 0;
      c.active = false;
      continue;
    }
    ++c.buffersFinished;
    // Take a looping member of 10000 frames in a stereo group. The block at 8192 holds its last
    // 1808 frames and 2288 from the start; the next position, 12288, wraps to 2288, where the
    // decoder already stands, so no seek is needed.
    const int64_t position = g->syncPosition.load() % c.lengthFrames;
    if (ov_pcm_tell(&c.vorbis) != position) ov_pcm_seek(&c.vorbis, position);
    const int32_t bytes = c.Decode(g->loop, &g->errors);
    if (bytes == 0) {
      c.Close();
      c.mode = 0;
      c.buffersFinished = 0;
      c.active = false;
      continue;
    }
    // The member decoded into its own half; it is added into the group's.
    const uint8_t* in = c.decodeMemory + c.currentHalf * kHalf;
    const int32_t samples = bytes / 2;
    const float g0 = c.gain;
    for (int32_t k = 0; k < samples; ++k) {
      // Moves from the last block's gain to the new one across the block, avoiding a click. From 0
      // to 1 over 8192 samples, sample 4096 gets 0.5.
      const float gain = g0 + (g1 - g0) * float(k) / float(samples);
      const float value = float(Bytes_Load<int16_t>(out + 2 * k)) + float(Bytes_Load<int16_t>(in + 2 * k)) * gain;
      // Limited after each member, so 30000 plus 10000 is stored as 32767 before the next member
      // is added.
      Bytes_Store<int16_t>(out + 2 * k, static_cast<int16_t>(std::clamp(value, -32767.0f, 32767.0f)));
    }
    c.gain = g1;
  }
}

void ClearHalf(OggSyncGroup* g) { std::memset(g->mixMemory + g->currentHalf * kHalf, 0, kHalf); }

void UnqueueSource(int32_t source) {
  int32_t queued = 0;
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  for (int32_t i = 0; i < queued; ++i) {
    int32_t name = 0;
    alSourceUnqueueBuffers(source, 1, &name);
  }
}

int SyncThread(Thread* thread) {
  OggSyncGroup* g = static_cast<OggSyncGroup*>(thread->argument);
  // Lives across cycles, since sounds are usually added some cycles before the play request
  // arrives.
  CAudioSound* pending[kSyncMembers] = {};
  for (;;) {
    const int64_t begin = Timing_Now();
    g->mutex.Lock();
    const bool leave = g->stopFlag.load() || g->quit.load();
    const bool play = g->playRequest, stop = g->stopRequest, pause = g->pauseRequest, resume = g->resumeRequest;
    g->playRequest = g->stopRequest = g->pauseRequest = g->resumeRequest = false;
    for (int32_t m = 0; m < kSyncMembers; ++m) {
      SOggChannel& c = g->members[m];
      c.requestCopy = c.request;
      c.request = 0;
      if (c.requestCopy & kPlay) pending[m] = c.pendingSound;
    }
    g->mutex.Unlock();
    if (leave) break;
    int32_t state = AL_INITIAL;
    alGetSourcei(g->source, AL_SOURCE_STATE, &state);
    if (play) {
      if (state == AL_PLAYING) {
        g->errors.Report("OggSyncThread already playing, ignoring new play request\n");
        continue;
      }
      g->currentHalf = 0;
      std::memset(g->mixMemory, 0, 2 * kHalf);
      g->syncPosition = 0;
      int32_t m = 0;
      for (int32_t i = 0; i < kSyncMembers; ++i)
        if (pending[i]) m = i + 1;
      g->opened = 0;
      bool failed = false;
      for (int32_t i = 0; i < m && !failed; ++i) {
        SOggChannel& c = g->members[i];
        c.sound = pending[i];
        if (!c.sound || !c.Open(c.sound, &g->errors)) {
          g->errors.Report("failed to open stream file!");
          failed = true;
          break;
        }
        c.mode = 2;
        c.active = true;
        c.buffersFinished = 0;
        c.lengthFrames = ov_pcm_total(&c.vorbis, -1);
        c.gain = c.sound->gain;
        if (i == 0) {
          g->frameChannels = c.channels;
          g->rate = c.rate;
          g->format = c.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        }
      }
      if (failed) {
        // Tells Tick to free the whole group; a group with a member missing is not played.
        g->quit = true;
        break;
      }
      g->opened = m;
      // Both halves are mixed and queued before the source starts. In stereo the first covers
      // frames 0 to 4095 and the second 4096 to 8191, leaving syncPosition at 8192.
      MixMembers(g);
      alBufferData(g->buffers[0], g->format, g->mixMemory, kHalf, g->rate);
      g->currentHalf = 1;
      g->syncPosition += BlockFrames(g);
      g->queuedPosition = g->syncPosition.load();
      ClearHalf(g);
      MixMembers(g);
      alBufferData(g->buffers[1], g->format, g->mixMemory + kHalf, kHalf, g->rate);
      g->syncPosition += BlockFrames(g);
      alSourceQueueBuffers(g->source, 2, g->buffers);
      g->queuedPosition = g->syncPosition.load();
      alSourcePlay(g->source);
      // The source was created with gain 0 and becomes audible here.
      alSourcef(g->source, AL_GAIN, 1.0f);
      g->currentHalf = 0;
      // Read again, because the value from before the start would make the steps below misjudge
      // the source.
      alGetSourcei(g->source, AL_SOURCE_STATE, &state);
    }
    bool ranDry = false;
    if (stop) {
      alSourceStop(g->source);
      UnqueueSource(g->source);
      // State still holds the value read before the stop; the zero here is what keeps the refill
      // below from queuing again.
      g->opened = 0;
    } else if (g->opened > 0 && state == AL_STOPPED) {
      // Groups with open members shouldn't stop by themselves, so the mix came too late: the
      // buffers are refilled and the source restarted.
      ranDry = true;
    }
    if ((state == AL_PLAYING || ranDry) && g->opened > 0) {
      int32_t processed = 0;
      alGetSourcei(g->source, AL_BUFFERS_PROCESSED, &processed);
      for (int32_t i = 0; i < processed; ++i) {
        int32_t name = 0;
        alSourceUnqueueBuffers(g->source, 1, &name);
        // Published before the mixing, while syncPosition keeps the start of the block being
        // mixed. From 8192 in stereo this gives 12288, which syncPosition takes over afterwards.
        g->queuedPosition = g->syncPosition + BlockFrames(g);
        ClearHalf(g);
        MixMembers(g);
        alBufferData(name, g->format, g->mixMemory + g->currentHalf * kHalf, kHalf, g->rate);
        g->currentHalf ^= 1;
        g->syncPosition = g->queuedPosition.load();
        alSourceQueueBuffers(g->source, 1, &name);
      }
      if (ranDry) {
        alSourcePlay(g->source);
        ++g->underruns;
      }
    }
    if (pause && state == AL_PLAYING) alSourcePause(g->source);
    if (resume && state == AL_PAUSED) alSourcePlay(g->source);
    const int64_t spent = (Timing_Now() - begin) / 1000;
    if (spent < 16) Thread_Sleep(static_cast<int>(16 - spent));
  }
  alSourceStop(g->source);
  UnqueueSource(g->source);
  for (SOggChannel& c : g->members) {
    c.Close();
    c.mode = 0;
    c.active = false;
  }
  return 0;
}

// Also serves a group whose thread never started, hence the handle check. The thread must be gone
// before the members, the mix memory and the source are released, since it uses them without the
// lock.
void FreeSyncGroup(OggSyncGroup* g) {
  if (g->thread.HasHandle()) {
    g->stopFlag = true;
    g->thread.WaitForExit();
  }
  g->errors.Print(g->index);
  for (SOggChannel& c : g->members) {
    c.Close();
    MEM_FREE(c.decodeMemory);
    c.decodeMemory = nullptr;
  }
  alDeleteBuffers(2, g->buffers);
  if (g->source) alDeleteSources(1, &g->source);
  MEM_FREE(g->mixMemory);
  delete g;
}

// Opens the sound with a temporary channel to read its format and length. On failure the format
// fields keep their old values and the error is printed with index -1.
void ReadSoundInfo(CAudioSound* sound) {
  SOggChannel probe;
  // Opening makes the probe's decode halves; they go with the probe.
  struct ProbeMemory {
    SOggChannel& channel;
    ~ProbeMemory() {
      MEM_FREE(channel.decodeMemory);
      channel.decodeMemory = nullptr;
    }
  } probeMemory{probe};
  Mutex mutex("OggMutex");
  ErrorSink sink;
  sink.mutex = &mutex;
  if (sound->streamed) {
    // A path that no longer leads to a file is rebuilt from the file name, and the old string is
    // freed.
    if (!sound->resolvedPath || !File_Exists(sound->resolvedPath)) {
      char path[1024];
      path[0] = '\0';
      if (sound->fileName) File_BundlePath(path, sizeof path, sound->fileName);
      if (!File_Exists(path)) {
        g_ReleaseConsole->Output("can't find file for %s at %s\n", sound->fileName ? sound->fileName : "", path);
        return;
      }
      MEM_FREE(sound->resolvedPath);
      sound->resolvedPath = String_Duplicate(path);
    }
  }
  if (!probe.Open(sound, &sink)) {
    sink.Print(-1);
    return;
  }
  const int64_t total = ov_pcm_total(&probe.vorbis, -1);
  sound->sampleRate = probe.rate;
  sound->channels = probe.channels;
  sound->totalFrames = total;
  // An unknown length is reported as a negative total and becomes 0 seconds; 88200 frames at 44100
  // Hz become 2.0.
  sound->length = total == OV_EINVAL || total < 0 ? 0.0f : static_cast<float>(double(total) / probe.rate);
  probe.Close();
}

}  // namespace

// ---------------------------------------------------------------------------
// COggAudio

void COggAudio::Init(int32_t streamGroups, int32_t sources) {
  Shutdown();
  s_player.groupCount = streamGroups > 0 ? streamGroups : 1;
  s_player.sourceCount = sources;
  s_player.sourcesPerPlayer = sources - sources % s_player.groupCount;
  for (int32_t g = 0; g < s_player.groupCount; ++g) {
    s_player.groups.push_back(new OggStreamGroup());
    s_player.groups.back()->index = g;
  }
}

void COggAudio::Shutdown() {
  for (OggStreamGroup* group : s_player.groups) {
    StopGroupThread(group);
    delete group;
  }
  s_player.groups.clear();
  for (OggSyncGroup*& g : s_player.syncGroups) {
    if (g) FreeSyncGroup(g);
    g = nullptr;
  }
  s_player.syncGroups.clear();
}

// Belongs to the main thread, which alone prints messages, releases voices and deletes sounds.
void COggAudio::Tick(CAudioVoice** voices, int32_t count) {
  for (OggStreamGroup* group : s_player.groups) {
    if (!group->started) continue;
    group->errors.Print(group->index);
    for (SOggChannel* c : group->channels) {
      // Channels are stored in rising source order, so none after this one can be in range either.
      if (c->sourceIndex >= count) break;
      CAudioVoice* voice = voices[c->sourceIndex];
      if (voice->active && voice->streamed && !c->active.load()) Audio_ReleaseVoice(voice);
    }
  }
  // A destroyed stream is deleted only when no channel still uses it or has it pending; otherwise
  // the next Tick tries again.
  for (size_t i = g_Audio.streams.size(); i-- > 0;) {
    CAudioSound* stream = g_Audio.streams[i];
    if (!stream || !stream->destroyed) continue;
    bool playing = false;
    for (OggStreamGroup* group : s_player.groups) {
      group->mutex.Lock();
      for (SOggChannel* c : group->channels)
        if (c->active.load() && (c->sound == stream || c->pendingSound == stream)) playing = true;
      group->mutex.Unlock();
    }
    for (OggSyncGroup* g : s_player.syncGroups)
      if (g) {
        g->mutex.Lock();
        for (SOggChannel& c : g->members)
          if (c.pendingSound == stream) playing = true;
        g->mutex.Unlock();
      }
    if (playing) continue;
    stream->FreeData();
    delete stream;
    g_Audio.streams[i] = nullptr;
  }
  for (size_t i = 0; i < s_player.syncGroups.size(); ++i) {
    OggSyncGroup* g = s_player.syncGroups[i];
    if (!g) continue;
    g->errors.Print(g->index);
    if (g->quit.load()) {
      FreeSyncGroup(g);
      s_player.syncGroups[i] = nullptr;
    }
  }
}

int32_t COggAudio::PlaySound(int32_t sourceIndex, CAudioSound* sound, bool looping, float startSeconds,
                             uint32_t listenerMask, int32_t syncGroup) {
  if (!sound) return -1;
  if (sound->streamed && !sound->resolvedPath) {
    g_ReleaseConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                             sound->fileName ? sound->fileName : "");
    return -1;
  }
  if (syncGroup == -1) {
    if (sourceIndex < 0 || s_player.groupCount < 1) return -1;
    const int32_t channel = sourceIndex / s_player.groupCount;
    SOggChannel* c = ChannelOf(sourceIndex, true);
    if (!c) return channel;
    OggStreamGroup* group = GroupOf(sourceIndex);
    group->mutex.Lock();
    // Assigned rather than added, so it replaces a stop or seek the thread hasn't read yet.
    c->request = static_cast<uint8_t>(kPlay | (looping ? kLoop : 0));
    c->seekSeconds = 0.0f;
    if (startSeconds > 0.0f) {
      c->request |= kSeek;
      c->seekSeconds = startSeconds;
    }
    c->listenerMask = listenerMask;
    c->pendingSound = sound;
    c->active = true;
    c->buffersFinished = 0;
    const char* name = sound->fileName ? sound->fileName : "";
    alBufferName(c->buffers[0], name);
    alBufferName(c->buffers[1], name);
    group->mutex.Unlock();
    return channel;
  }
  OggSyncGroup* g = SyncGroup(syncGroup);
  if (!g) return -1;
  // The count only grows, so members fill in the order they are added. Past 32 it is set back and
  // the sound is refused.
  const int32_t member = g->soundsAdded++;
  if (g->soundsAdded > kSyncMembers) {
    g_ReleaseConsole->Output("Too many sounds added to sync group, not adding this one.\n");
    g->soundsAdded = kSyncMembers;
    return -1;
  }
  g->mutex.Lock();
  SOggChannel& c = g->members[member];
  c.request = kPlay;
  c.seekSeconds = startSeconds;
  c.listenerMask = listenerMask;
  c.pendingSound = sound;
  g->mutex.Unlock();
  return member;
}

void COggAudio::StopChannel(int32_t sourceIndex) {
  SOggChannel* c = ChannelOf(sourceIndex, true);
  if (!c) return;
  OggStreamGroup* group = GroupOf(sourceIndex);
  group->mutex.Lock();
  // Replaces a pending play, so a sound started and stopped within one cycle is never opened.
  c->request = kStop;
  group->mutex.Unlock();
}

void COggAudio::SeekChannel(int32_t sourceIndex, float seconds) {
  SOggChannel* c = ChannelOf(sourceIndex, true);
  if (!c) return;
  OggStreamGroup* group = GroupOf(sourceIndex);
  group->mutex.Lock();
  // Added to what is pending, so a play request from the same cycle is kept and starts at this
  // time instead.
  c->request |= kSeek;
  c->seekSeconds = seconds;
  group->mutex.Unlock();
}

// Acts on the source directly instead of through a request. The thread leaves a paused source
// alone, as it restarts only one that has stopped.
void COggAudio::PauseChannel(int32_t sourceIndex) {
  SOggChannel* c = ChannelOf(sourceIndex, false);
  if (!c) return;
  int32_t state = AL_INITIAL;
  alGetSourcei(c->source, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) alSourcePause(c->source);
}

void COggAudio::ResumeChannel(int32_t sourceIndex) {
  SOggChannel* c = ChannelOf(sourceIndex, false);
  if (!c) return;
  int32_t state = AL_INITIAL;
  alGetSourcei(c->source, AL_SOURCE_STATE, &state);
  if (state == AL_PAUSED) alSourcePlay(c->source);
}

void COggAudio::ReadInfo(CAudioSound* sound) {
  if (!sound) return;
  if (sound->streamed && !sound->resolvedPath && sound->fileName) {
    char path[1024];
    if (File_BundlePath(path, sizeof path, sound->fileName) == 0 && File_BundleExists(sound->fileName))
      sound->resolvedPath = String_Duplicate(path);
  }
  ReadSoundInfo(sound);
}

bool COggAudio::GetChannel(int32_t sourceIndex, int32_t syncGroup, OggChannelInfo* out) {
  const SOggChannel* c = nullptr;
  if (syncGroup == -1) {
    c = ChannelOf(sourceIndex, false);
  } else if (OggSyncGroup* g = SyncGroup(syncGroup)) {
    for (const SOggChannel& m : g->members)
      if (m.sourceIndex == sourceIndex) {
        c = &m;
        break;
      }
  }
  if (!c || !out) return false;
  out->buffersFinished = c->buffersFinished.load();
  // The float seekSeconds is shared under the group's lock; the other values read from the
  // channel's changing state are atomics.
  Mutex& lock = syncGroup == -1 ? GroupOf(sourceIndex)->mutex : SyncGroup(syncGroup)->mutex;
  lock.Lock();
  out->seekSeconds = c->seekSeconds;
  lock.Unlock();
  out->sourceName = c->source;
  out->mode = c->mode.load();
  out->active = c->active.load();
  return true;
}

int32_t COggAudio::CreateSyncGroup(bool loop) {
  OggSyncGroup* g = new OggSyncGroup();
  g->loop = loop;
  size_t slot = s_player.syncGroups.size();
  // Reuses the first empty slot, so a destroyed group's index can later name a new one.
  for (size_t i = 0; i < s_player.syncGroups.size(); ++i)
    if (!s_player.syncGroups[i]) {
      slot = i;
      break;
    }
  if (slot == s_player.syncGroups.size()) s_player.syncGroups.push_back(nullptr);
  g->index = static_cast<int32_t>(slot);
  g->mixMemory = static_cast<uint8_t*>(MemoryManager_Alloc(2 * kHalf + 127, "Files\\Sound\\Audio_Ogg", 900, true));
  alGenSources(1, &g->source);
  // Silent until SyncThread has started the queue and raises the gain.
  alSourcef(g->source, AL_GAIN, 0.0f);
  alSourcei(g->source, AL_DISTANCE_MODEL, AL_NONE);
  alSourcei(g->source, AL_SOURCE_DIRECT, 1);
  alGenBuffers(2, g->buffers);
  for (SOggChannel& c : g->members) {
    // Made up front, so Open finds the memory present and doesn't allocate on the sync thread.
    c.decodeMemory = static_cast<uint8_t*>(MemoryManager_Alloc(2 * kHalf, "Files\\Sound\\Audio_Ogg", 910, true));
    c.sourceIndex = -1;
  }
  if (!g->thread.Start(&SyncThread, g, "Ogg Sync Thread", kThreadPriorityBelowNormal)) {
    g_ReleaseConsole->Output("Error %d creating ogg thread\n", g->thread.lastError);
    FreeSyncGroup(g);
    s_player.syncGroups.pop_back();
    return -1;
  }
  s_player.syncGroups[slot] = g;
  s_player.syncHighWater = std::max(s_player.syncHighWater, static_cast<int32_t>(s_player.syncGroups.size()));
  return g->index;
}

void COggAudio::DestroySyncGroup(int32_t index) {
  OggSyncGroup* g = SyncGroup(index);
  if (!g) return;
  FreeSyncGroup(g);
  s_player.syncGroups[static_cast<size_t>(index)] = nullptr;
}

void COggAudio::StartSyncGroup(int32_t index) {
  OggSyncGroup* g = SyncGroup(index);
  // A group without sounds has nothing to mix, so add the members with PlaySound before starting
  // it.
  if (!g || g->soundsAdded == 0) return;
  g->mutex.Lock();
  g->playRequest = true;
  g->playing = true;
  g->mutex.Unlock();
}

void COggAudio::StopSyncGroup(int32_t index) {
  OggSyncGroup* g = SyncGroup(index);
  if (!g) return;
  g->mutex.Lock();
  g->stopRequest = true;
  g->playing = false;
  g->mutex.Unlock();
}

void COggAudio::PauseSyncGroup(int32_t index) {
  if (OggSyncGroup* g = SyncGroup(index)) {
    g->mutex.Lock();
    g->pauseRequest = true;
    g->mutex.Unlock();
  }
}

void COggAudio::ResumeSyncGroup(int32_t index) {
  if (OggSyncGroup* g = SyncGroup(index)) {
    g->mutex.Lock();
    g->resumeRequest = true;
    g->mutex.Unlock();
  }
}

bool COggAudio::IsSyncGroupPlaying(int32_t index) {
  const OggSyncGroup* g = SyncGroup(index);
  return g && g->playing;
}

// Adds the source's offset to queuedPosition and divides by the first member's rate: 88200 frames
// at 44100 Hz are 2.0 seconds. An unknown group gives -1.
double COggAudio::GetSyncGroupTrackPos(int32_t index) {
  OggSyncGroup* g = SyncGroup(index);
  if (!g) return -1.0;
  float offset = 0.0f;
  alGetSourcef(g->source, AL_SAMPLE_OFFSET, &offset);
  g->mutex.Lock();
  CAudioSound* first = g->members[0].pendingSound;
  g->mutex.Unlock();
  int32_t rate = 44100;
  if (first) {
    // May open the sound's file on the calling thread, so it runs after the group lock is
    // released.
    if (first->sampleRate == 0) ReadInfo(first);
    if (first->sampleRate > 0) rate = first->sampleRate;
  }
  return (double(offset) + double(g->queuedPosition.load())) / rate;
}

void COggAudio::SetDebugSyncGroup(int32_t index) { s_player.debugSyncGroup = index; }
bool COggAudio::GetSyncMember(int32_t index, int32_t member, OggChannelInfo* out) {
  OggSyncGroup* g = SyncGroup(index);
  if (!g || member < 0 || member >= kSyncMembers || !out) return false;
  const SOggChannel& c = g->members[member];
  out->buffersFinished = c.buffersFinished.load();
  out->seekSeconds = c.seekSeconds;
  // Members have no source of their own; they are heard through the group's.
  out->sourceName = 0;
  out->mode = c.mode.load();
  out->active = c.active.load();
  return true;
}
