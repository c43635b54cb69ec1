// Sources: names (deleted records are reused with their properties), their
// properties, states and buffer queues.
#include <cmath>
#include <cstdint>

#include "Files/Sound/DEVadaVE/ALContext.h"

namespace {

// A float read as an integer, truncated toward zero; out-of-range values give
// the nearest representable one and NaN gives 0.
int32_t SaturateToInt32(double value) {
  // NaN is the one value unequal to itself. It would pass both range tests below and reach the
  // cast, where the result is undefined.
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

bool HasOffsets(const ALsource* source) {
  // A stopped or fresh source reports offset 0 whatever it has stored. The buffer test also
  // protects the getters, which divide by its frequency.
  return (source->state == AL_PLAYING || source->state == AL_PAUSED) && source->currentBuffer;
}

// The source a getter reads into `out`, or null after the error: no place to
// write is an invalid value, an unknown name an invalid name.
const ALsource* QueriedSource(ALCcontext_struct* context, int32_t name, const void* out) {
  // Checked before the name, so a null pointer with an unknown name reports AL_INVALID_VALUE.
  if (!out) {
    AL_SetError(context, AL_INVALID_VALUE);
    return nullptr;
  }
  const ALsource* s = AL_FindSource(context, name);
  if (!s) AL_SetError(context, AL_INVALID_NAME);
  return s;
}

// The float properties shared by the two getters; false for another parameter.
bool ReadFloatProperty(const ALsource* s, int32_t parameter, float* value) {
  switch (parameter) {
    case AL_CONE_INNER_ANGLE: *value = s->coneInnerAngle; return true;
    case AL_CONE_OUTER_ANGLE: *value = s->coneOuterAngle; return true;
    case AL_REFERENCE_DISTANCE: *value = s->referenceDistance; return true;
    case AL_ROLLOFF_FACTOR: *value = s->rolloffFactor; return true;
    case AL_MAX_DISTANCE: *value = s->maxDistance; return true;
    case AL_DOPPLER_FACTOR: *value = s->dopplerFactor; return true;
    // The output is left untouched, so each getter can go on to its own switch.
    default: return false;
  }
}

ALsource* NewSource(ALCcontext_struct* context) {
  // The free list is a stack, and a reused record keeps its name. After sources 1, 2 and 3 are
  // made and 2 then 3 deleted, the next names are 3, 2 and then 4.
  ALsource* source = context->freeSources;
  if (source) {
    context->freeSources = source->next;
  } else {
    source = new ALsource();
    source->name = context->nextSourceName++;
  }
  // A reused record's next still points into the free list and must be cut before it becomes the
  // tail.
  source->next = nullptr;
  source->prev = context->sourceTail;
  if (context->sourceTail) context->sourceTail->next = source;
  else context->sourceHead = source;
  context->sourceTail = source;
  return source;
}

void RemoveSource(ALCcontext_struct* context, ALsource* source) {
  if (source->prev) source->prev->next = source->next;
  else context->sourceHead = source->next;
  if (source->next) source->next->prev = source->prev;
  else context->sourceTail = source->prev;
  // Only the links change: state, buffer, queue and properties stay for the next user of the
  // record. Off the live list, the mixer no longer sees it.
  source->prev = nullptr;
  source->next = context->freeSources;
  context->freeSources = source;
}

}  // namespace

void alGenSources(int32_t n, int32_t* names) {
  ALContextLock context;
  if (!context || !names) return;
  for (int32_t i = 0; i < n; i++) names[i] = NewSource(context.get())->name;
}

void alDeleteSources(int32_t n, const int32_t* names) {
  ALContextLock context;
  if (!context || !names) return;
  for (int32_t i = 0; i < n; i++) {
    // Unknown names are skipped without an error. A name listed twice is harmless, as the second
    // search no longer finds it in the live list.
    if (ALsource* source = AL_FindSource(context.get(), names[i])) RemoveSource(context.get(), source);
  }
}

void alSourcef(int32_t name, int32_t parameter, float value) {
  ALContextLock context;
  if (!context) return;
  ALsource* s = AL_FindSource(context.get(), name);
  // Setters ignore an unknown source silently, unlike the getters, which report AL_INVALID_NAME.
  if (!s) return;
  auto fail = [&](int32_t error) { AL_SetError(context.get(), error); };
  // This first pass only sorts out unknown parameters, so that they report AL_INVALID_ENUM even
  // when the value is bad too.
  switch (parameter) {
    case AL_CONE_INNER_ANGLE:
    case AL_CONE_OUTER_ANGLE:
    case AL_PITCH:
    case AL_GAIN:
    case AL_MIN_GAIN:
    case AL_MAX_GAIN:
    case AL_REFERENCE_DISTANCE:
    case AL_ROLLOFF_FACTOR:
    case AL_MAX_DISTANCE:
    case AL_CONE_OUTER_GAIN:
    case AL_SEC_OFFSET:
    case AL_SAMPLE_OFFSET:
    case AL_BYTE_OFFSET:
    case AL_DOPPLER_FACTOR: break;
    default: fail(AL_INVALID_ENUM); return;
  }
  // Refuses negatives and NaN for every parameter, AL_BYTE_OFFSET included. Infinity passes here
  // and is stopped only where a case has an upper limit.
  if (!(value >= 0.0f)) {
    fail(AL_INVALID_VALUE);
    return;
  }
  switch (parameter) {
    case AL_CONE_INNER_ANGLE:
      if (value > 360.0f) return fail(AL_INVALID_VALUE);
      s->coneInnerAngle = value;
      break;
    case AL_CONE_OUTER_ANGLE:
      if (value > 360.0f) return fail(AL_INVALID_VALUE);
      s->coneOuterAngle = value;
      break;
    // The floor keeps the source moving: at equal frequencies and no Doppler shift, 0.001 gives a
    // step of 16 in 1/16384 frames, while 0 would hold it on one frame for good.
    case AL_PITCH: s->pitch = value < 0.001f ? 0.001f : value; break;
    // Heard from the next block, where the mixer ramps to it from the previous gains.
    case AL_GAIN: s->gain = value; break;
    case AL_MIN_GAIN:
      if (value > 1.0f) return fail(AL_INVALID_VALUE);
      s->minGain = value;
      break;
    case AL_MAX_GAIN:
      if (value > 1.0f) return fail(AL_INVALID_VALUE);
      s->maxGain = value;
      break;
    case AL_REFERENCE_DISTANCE: s->referenceDistance = value; break;
    case AL_ROLLOFF_FACTOR: s->rolloffFactor = value; break;
    case AL_MAX_DISTANCE: s->maxDistance = value; break;
    case AL_CONE_OUTER_GAIN:
      if (value > 1.0f) return fail(AL_INVALID_VALUE);
      s->coneOuterGain = value;
      break;
    case AL_SEC_OFFSET:
    case AL_SAMPLE_OFFSET: {
      // The frame must lie inside the current buffer, so the mixer never
      // reads outside it.
      if (!s->currentBuffer) return fail(AL_INVALID_VALUE);
      // Half a second at 44100 Hz gives frame 22050.
      double frame = parameter == AL_SEC_OFFSET ? double(value) * s->currentBuffer->frequency : double(value);
      frame = std::trunc(frame);
      // In a buffer of 100 frames, 99.9 has become 99 and is accepted, while 100 is refused.
      // Infinity fails too, and an empty buffer refuses every offset.
      if (!(frame < double(s->currentBuffer->frameCount))) return fail(AL_INVALID_VALUE);
      // The range test above makes the cast exact. The position lasts only if the source is
      // playing or paused, since alSourcePlay rewinds any other source.
      s->offset = static_cast<uint32_t>(frame);
      break;
    }
    case AL_BYTE_OFFSET: break;  // accepted, changes nothing
    case AL_DOPPLER_FACTOR:
      if (value > 1.0f) return fail(AL_INVALID_VALUE);
      s->dopplerFactor = value;
      break;
  }
}

void alSource3f(int32_t name, int32_t parameter, float x, float y, float z) {
  ALContextLock context;
  if (!context) return;
  ALsource* s = AL_FindSource(context.get(), name);
  if (!s) return;
  float* target = parameter == AL_POSITION    ? s->position
                  : parameter == AL_VELOCITY  ? s->velocity
                  : parameter == AL_DIRECTION ? s->direction
                                              : nullptr;
  if (!target) {
    AL_SetError(context.get(), AL_INVALID_ENUM);
    return;
  }
  target[0] = x;
  target[1] = y;
  target[2] = z;
}

void alSourcei(int32_t name, int32_t parameter, int32_t value) {
  ALContextLock context;
  if (!context) return;
  ALsource* s = AL_FindSource(context.get(), name);
  if (!s) return;
  switch (parameter) {
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
      // These two flags take exactly 0 or 1, whereas AL_SOURCE_DIRECT takes any non-zero value as
      // true.
      if (value != 0 && value != 1) {
        AL_SetError(context.get(), AL_INVALID_VALUE);
      } else if (parameter == AL_LOOPING) {
        s->looping = value == 1;
      } else {
        s->relative = value == 1;
      }
      break;
    case AL_BUFFER:
      // The buffer may not change under a playing or paused source, whose offset refers to it.
      if (s->state != AL_INITIAL && s->state != AL_STOPPED) {
        AL_SetError(context.get(), AL_INVALID_VALUE);
        break;
      }
      // Name 0 or an unknown name detaches the buffer without an error. The queue itself is left
      // as it is.
      s->currentBuffer = AL_FindBuffer(context.get(), value);
      // The old offset could lie past the end of the new buffer.
      s->offset = 0;
      if (!s->currentBuffer) s->processedCount = 0;
      break;
    case AL_DISTANCE_MODEL: s->distanceModel = value; break;
    case AL_SOURCE_DIRECT: s->direct = value != 0; break;
    default: AL_SetError(context.get(), AL_INVALID_ENUM); break;
  }
}

void alGetSourcef(int32_t name, int32_t parameter, float* out) {
  ALContextLock context;
  if (!context) return;
  const ALsource* s = QueriedSource(context.get(), name, out);
  if (!s) return;
  if (ReadFloatProperty(s, parameter, out)) return;
  switch (parameter) {
    case AL_PITCH: *out = s->pitch; break;
    // Gives the gain the mixer last applied, so a value just set with alSourcef shows only after
    // the source's next mixed block.
    case AL_GAIN: *out = s->appliedGain; break;
    case AL_MIN_GAIN: *out = s->minGain; break;
    case AL_MAX_GAIN: *out = s->maxGain; break;
    case AL_CONE_OUTER_GAIN: *out = s->coneOuterGain; break;
    case AL_SEC_OFFSET:
      *out = HasOffsets(s) ? float(s->offset) / float(s->currentBuffer->frequency) : 0.0f;
      break;
    case AL_SAMPLE_OFFSET: *out = HasOffsets(s) ? float(s->offset) : 0.0f; break;
    case AL_BYTE_OFFSET: *out = 0.0f; break;
    default: AL_SetError(context.get(), AL_INVALID_ENUM); break;
  }
}

void alGetSourcei(int32_t name, int32_t parameter, int32_t* out) {
  ALContextLock context;
  if (!context) return;
  const ALsource* s = QueriedSource(context.get(), name, out);
  if (!s) return;
  // The shared reader writes floats, so the value goes through a local and is then truncated: a
  // cone angle of 45.9 reads as 45.
  float value = 0.0f;
  if (ReadFloatProperty(s, parameter, &value)) {
    *out = SaturateToInt32(value);
    return;
  }
  switch (parameter) {
    case AL_SOURCE_RELATIVE: *out = s->relative ? 1 : 0; break;
    case AL_LOOPING: *out = s->looping ? 1 : 0; break;
    // Tells whether a buffer is attached, 1 or 0, not which one.
    case AL_BUFFER: *out = s->currentBuffer ? 1 : 0; break;
    case AL_SOURCE_STATE: *out = s->state; break;
    case AL_BUFFERS_QUEUED: *out = s->queuedCount; break;
    case AL_BUFFERS_PROCESSED: *out = s->processedCount; break;
    case AL_SOURCE_TYPE: *out = s->sourceType; break;
    case AL_DISTANCE_MODEL: *out = s->distanceModel; break;
    // Whole seconds only: frame 66150 at 44100 Hz is 1.5 s and reads as 1.
    case AL_SEC_OFFSET:
      *out = HasOffsets(s) ? SaturateToInt32(double(s->offset) / double(s->currentBuffer->frequency)) : 0;
      break;
    case AL_SAMPLE_OFFSET: *out = HasOffsets(s) ? SaturateToInt32(double(s->offset)) : 0; break;
    case AL_BYTE_OFFSET: *out = 0; break;
    default: AL_SetError(context.get(), AL_INVALID_ENUM); break;
  }
}

void alSourcePlay(int32_t name) {
  ALContextLock context;
  if (!context) return;
  ALsource* s = AL_FindSource(context.get(), name);
  if (!s) return;
  // Saved before the state is overwritten, because only a paused source resumes where it was.
  int32_t oldState = s->state;
  s->state = AL_PLAYING;
  // Fixed at this moment; the mixer plays the source on a device only if this mask shares a bit
  // with the device's mask.
  s->listenerMask = context->listenerMask;
  s->playTime = g_AudioTickTime.load(std::memory_order_relaxed);
  // Makes the mixer take the first block's gains at once, instead of ramping from those of an
  // earlier play.
  s->justStarted = true;
  // Playing an already playing source restarts its current buffer. The current buffer is not moved
  // back to the head of the queue.
  if (oldState != AL_PAUSED) {
    s->offset = 0;
    s->fraction = 0;
  }
  // Zero makes the advance count a whole block, until the mixer finds that the source starts
  // partway through one.
  s->startFramesInBlock = 0;
}

void alSourcePause(int32_t name) {
  ALContextLock context;
  if (!context) return;
  if (ALsource* s = AL_FindSource(context.get(), name)) s->state = AL_PAUSED;
}

void alSourceStop(int32_t name) {
  ALContextLock context;
  if (!context) return;
  ALsource* s = AL_FindSource(context.get(), name);
  if (!s) return;
  s->state = AL_STOPPED;
  // Every queued buffer counts as processed after a stop, so the caller can unqueue them all.
  s->processedCount = s->queuedCount;
}

void alSourceQueueBuffers(int32_t name, int32_t n, const int32_t* buffers) {
  ALContextLock context;
  if (!context || !buffers) return;
  ALsource* s = AL_FindSource(context.get(), name);
  if (!s) return;
  for (int32_t i = 0; i < n; i++) {
    // Zero and unknown names are passed over without an error, and the rest of the array is still
    // queued.
    if (buffers[i] == 0) continue;
    ALbuffer* b = AL_FindBuffer(context.get(), buffers[i]);
    if (!b) continue;
    // The queue links live in the buffer: a buffer already queued (here or on
    // another source) is refused, as linking it twice would tie its queue
    // into a loop.
    if (b->queuedOn) {
      AL_SetError(context.get(), AL_INVALID_VALUE);
      continue;
    }
    b->queueNext = nullptr;
    b->queuePrev = s->queueTail;
    // Marks the buffer as taken, for the test above and for AL_BufferInUse.
    b->queuedOn = s;
    if (s->queueTail) s->queueTail->queueNext = b;
    else s->queueHead = b;
    s->queueTail = b;
    s->queuedCount++;
  }
  // Gives a source without a buffer something to play. One that already has a current buffer keeps
  // it and reaches the new ones through the queue links.
  if (!s->currentBuffer) s->currentBuffer = s->queueHead;
}

void alSourceUnqueueBuffers(int32_t name, int32_t n, int32_t* buffers) {
  ALContextLock context;
  if (!context) return;
  ALsource* s = AL_FindSource(context.get(), name);
  if (!s) return;
  if (n <= 0) return;
  // All or nothing: asking for 3 when 2 are processed removes none.
  if (s->processedCount < n || !buffers) {
    AL_SetError(context.get(), AL_INVALID_VALUE);
    return;
  }
  for (int32_t i = 0; i < n; i++) {
    // Buffers leave from the head, so the names come back in the order they were queued.
    ALbuffer* b = s->queueHead;
    if (!b) break;
    buffers[i] = b->name;
    s->queueHead = b->queueNext;
    if (s->queueHead) s->queueHead->queuePrev = nullptr;
    else s->queueTail = nullptr;
    // The mixer must not go on reading a buffer the caller has taken back. The next
    // alSourceQueueBuffers then picks the head of the queue as current.
    if (s->currentBuffer == b) s->currentBuffer = nullptr;
    b->queueNext = nullptr;
    b->queuePrev = nullptr;
    // From here the buffer can be queued again, on this source or another.
    b->queuedOn = nullptr;
    s->queuedCount--;
    s->processedCount--;
  }
}

void alSourceListenerMask(int32_t name, uint32_t mask) {
  ALContextLock context;
  if (!context) return;
  // Lasts until the next alSourcePlay, which overwrites it with the context's mask, so a mask for
  // one source has to be set after starting it.
  if (ALsource* s = AL_FindSource(context.get(), name)) s->listenerMask = mask;
}
