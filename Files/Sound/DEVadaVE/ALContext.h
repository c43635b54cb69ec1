// The records of the mixer: the context with its listener, sources and
// buffers. Used by the al* calls, the mixer and the devices.
#pragma once

#include <cstdint>

#include "Files/Sound/DEVadaVE/AL.h"
#include "Platform/Mutex.h"

// Output channels: the columns of the panning table and the channel numbers of
// speaker layouts.
enum ALOutputChannel : int32_t {
  AL_CH_FRONT_LEFT = 0, AL_CH_FRONT_RIGHT = 1, AL_CH_FRONT_CENTER = 2, AL_CH_LFE = 3,
  AL_CH_BACK_LEFT = 4, AL_CH_BACK_RIGHT = 5, AL_CH_BACK_CENTER = 6, AL_CH_SIDE_LEFT = 7,
  AL_CH_SIDE_RIGHT = 8,
};
constexpr int OUTPUT_CHANNELS = 9;

struct ALbuffer {
  ALbuffer* next = nullptr;  // the context's buffer list
  ALbuffer* prev = nullptr;
  ALbuffer* queueNext = nullptr;  // the queue of the one source it is queued on
  ALbuffer* queuePrev = nullptr;
  struct ALsource* queuedOn = nullptr;  // that source, null when not queued
  const uint8_t* data = nullptr;        // the caller's sample data (not copied)
  int32_t size = 0;
  int32_t format = 0;
  int32_t frequency = 0;
  int32_t frameSize = 0;
  int32_t frameCount = 0;
  uint32_t flags = 0;  // ALBUFFER_OWNS_DATA
  int32_t name = 0;
  const char* debugName = nullptr;  // "test" until alBufferName
  bool ownsDebugName = false;
};
constexpr uint32_t ALBUFFER_OWNS_DATA = 1;

struct ALsource {
  ALsource* next = nullptr;  // the source list, or the free list
  ALsource* prev = nullptr;
  ALbuffer* queueHead = nullptr;
  ALbuffer* queueTail = nullptr;
  int32_t queuedCount = 0;
  int32_t processedCount = 0;
  uint32_t listenerMask = 1;
  int32_t name = 0;
  int32_t state = AL_INITIAL;
  bool justStarted = false;
  bool direct = false;
  float lastGains[OUTPUT_CHANNELS + 1] = {};  // slot gains and pitch ratio of the previous block
  int64_t playTime = 0;
  int32_t startFramesInBlock = 0;
  float pitch = 1.0f;
  float appliedGain = 1.0f;
  float gain = 1.0f;
  float coneOuterGain = 0.0f;
  float minGain = 0.0f;
  float maxGain = 1.0f;
  float coneInnerAngle = 360.0f;
  float coneOuterAngle = 360.0f;
  float referenceDistance = 1.0f;
  float maxDistance = 3.4028235e38f;
  float rolloffFactor = 1.0f;
  float position[3] = {};
  float velocity[3] = {};
  float direction[3] = {};
  bool relative = false;
  bool looping = false;
  int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
  uint32_t offset = 0;    // frames into the current buffer
  uint32_t fraction = 0;  // sub-frame position in 1/16384 frames
  float dopplerFactor = 1.0f;
  ALbuffer* currentBuffer = nullptr;
  int32_t sourceType = AL_UNDETERMINED;
  float pitchRatio = 1.0f;  // the Doppler ratio of the last block

  // The spatialisation for one block: 9 slot gains, then the pitch ratio.
  void CalcParams(const ALCcontext_struct* context, const ALCdevice_struct* device, float requestedGain,
                  float* result) const;
};

struct ALListener {
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  float up[3] = {0, 1, 0};
  float at[3] = {0, 0, -1};
  float gain = 1.0f;
};

struct ALCcontext_struct {
  int32_t lastError = AL_NO_ERROR;
  int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;  // stored only
  ALListener listener;
  float dopplerFactor = 1.0f;
  float dopplerVelocity = 1.0f;
  float speedOfSound = 343.3f;
  uint32_t listenerMask = 1;
  Mutex mutex{"ALC"};
  ALsource* sourceHead = nullptr;
  ALsource* sourceTail = nullptr;
  int32_t nextSourceName = 1;
  ALsource* freeSources = nullptr;
  ALbuffer* bufferHead = nullptr;
  ALbuffer* bufferTail = nullptr;
  int32_t nextBufferName = 1;
  ALCdevice_struct* device = nullptr;
};

// The current context with its lock taken, for the length of an al* call.
// Converts to false when there is no current context.
class ALContextLock {
 public:
  ALContextLock();
  ~ALContextLock();
  ALContextLock(const ALContextLock&) = delete;
  ALContextLock& operator=(const ALContextLock&) = delete;
  explicit operator bool() const { return m_context != nullptr; }
  ALCcontext_struct* operator->() const { return m_context; }
  ALCcontext_struct* get() const { return m_context; }

 private:
  ALCcontext_struct* m_context;
};

// Stores a failing call's error in the context and in the process-wide last error.
void AL_SetError(ALCcontext_struct* context, int32_t error);
ALsource* AL_FindSource(const ALCcontext_struct* context, int32_t name);
ALbuffer* AL_FindBuffer(const ALCcontext_struct* context, int32_t name);
// Whether a source (live or deleted) reads the buffer or holds it queued.
bool AL_BufferInUse(const ALCcontext_struct* context, const ALbuffer* buffer);

// The mixer's hold on the current context: taken for a whole block so that
// the context is not destroyed while the device's thread mixes it. Null when
// there is no current context (then nothing is held).
ALCcontext_struct* AL_AcquireMixContext();
void AL_ReleaseMixContext(ALCcontext_struct* context);
