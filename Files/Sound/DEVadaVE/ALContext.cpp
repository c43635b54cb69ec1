// The context: creation, the current context, the error model, the listener,
// the library's start and end, and the format shapes.
#include "Files/Sound/DEVadaVE/ALContext.h"

#include <new>

#include "Files/Sound/DEVadaVE/ALCdevice.h"
#include "Platform/MemoryManager.h"

// Two clocks place a new start inside a block: alSourcePlay copies g_AudioTickTime into the
// source's playTime, and ALu_MixData turns its distance from g_LastMixTime, in microseconds, into
// a frame delay. They are atomic because neither has a lock of its own.
std::atomic<int64_t> g_AudioTickTime{0};
// Stored at the end of each mixed block. Zero means no block has been mixed yet, and the mixer
// then starts a source at the block's first frame.
std::atomic<int64_t> g_LastMixTime{0};

namespace {

// Kept outside the context so that alGetError needs no lock and still answers when no context is
// current.
std::atomic<int32_t> s_lastError{AL_NO_ERROR};
ALCcontext_struct* s_current = nullptr;
// A plain bool that only ALC_Init and ALC_Quit touch, with no lock, so those two calls must not
// overlap.
bool s_initialised = false;

// Guards the current-context pointer; taken before "ALC". A call or a block
// that uses the current context holds it, so the context cannot be destroyed
// under it.
Mutex& CurrentLock() {
  // Built on the first call, so the lock is ready even if another file's static initialiser gets
  // here first.
  static Mutex lock("ALC current");
  return lock;
}

// The buffer must be on its way out of every list, as nothing is unlinked here. Sample data
// without ALBUFFER_OWNS_DATA belongs to the caller and stays; a debug name that is not owned may
// be a literal and must not be freed.
void FreeBuffer(ALbuffer* buffer) {
  if (buffer->flags & ALBUFFER_OWNS_DATA) MemoryManager_Free(const_cast<uint8_t*>(buffer->data));
  if (buffer->ownsDebugName) MemoryManager_Free(const_cast<char*>(buffer->debugName));
  delete buffer;
}

}  // namespace

// Answers bytes per sample, then channels: AL_FORMAT_STEREO16 gives {2, 2}, a frame of 4 bytes. An
// unknown format gives {0, 0}, which the mixer takes as a device it cannot fill or a source it has
// no routine for.
ALFormatShape AL_FormatShape(int32_t format) {
  switch (format) {
    case AL_FORMAT_MONO8: return {1, 1};
    case AL_FORMAT_MONO16: return {2, 1};
    case AL_FORMAT_STEREO8: return {1, 2};
    case AL_FORMAT_STEREO16: return {2, 2};
    case AL_FORMAT_QUAD8: return {1, 4};
    case AL_FORMAT_QUAD16: return {2, 4};
    case AL_FORMAT_QUAD32: return {4, 4};
    case AL_FORMAT_51CHN8: return {1, 6};
    case AL_FORMAT_51CHN16: return {2, 6};
    case AL_FORMAT_51CHN32: return {4, 6};
    case AL_FORMAT_61CHN8: return {1, 7};
    case AL_FORMAT_61CHN16: return {2, 7};
    case AL_FORMAT_61CHN32: return {4, 7};
    case AL_FORMAT_71CHN8: return {1, 8};
    case AL_FORMAT_71CHN16: return {2, 8};
    case AL_FORMAT_71CHN32: return {4, 8};
    case AL_FORMAT_QUAD8_LOKI: return {1, 4};
    case AL_FORMAT_QUAD16_LOKI: return {2, 4};
    case AL_FORMAT_MONO_FLOAT32: return {4, 1};
    case AL_FORMAT_STEREO_FLOAT32: return {4, 2};
    // Samples of 8 bytes lie beyond the mixer's routine table, which ends at 4, so a source of
    // this shape is reported on the console and skipped.
    case AL_FORMAT_MONO_DOUBLE_EXT: return {8, 1};
    case AL_FORMAT_STEREO_DOUBLE_EXT: return {8, 2};
    default: return {0, 0};
  }
}

ALContextLock::ALContextLock() {
  CurrentLock().Lock();
  m_context = s_current;
  if (m_context) {
    m_context->mutex.Lock();
  } else {
    // With no context nothing stays locked, which is why the destructor returns early on null.
    CurrentLock().Unlock();
  }
}

ALContextLock::~ALContextLock() {
  if (!m_context) return;
  // The context's mutex goes first: once the outer lock is free, another thread may destroy the
  // context and this mutex with it.
  m_context->mutex.Unlock();
  CurrentLock().Unlock();
}

// The same two locks in the same order as ALContextLock, but released by hand: each non-null
// result must reach AL_ReleaseMixContext once, on every path out.
ALCcontext_struct* AL_AcquireMixContext() {
  CurrentLock().Lock();
  ALCcontext_struct* context = s_current;
  if (!context) {
    CurrentLock().Unlock();
    return nullptr;
  }
  context->mutex.Lock();
  return context;
}

void AL_ReleaseMixContext(ALCcontext_struct* context) {
  if (!context) return;
  context->mutex.Unlock();
  CurrentLock().Unlock();
}

void AL_SetError(ALCcontext_struct* context, int32_t error) {
  // A null context is allowed; the error then lands only in the process-wide value. A later
  // failure replaces one that has not been read yet.
  if (context) context->lastError = error;
  s_lastError.store(error);
}

// Reading and clearing are one atomic step, so an error stored by another thread in between is not
// lost. The context's own lastError is not cleared.
int32_t alGetError() { return s_lastError.exchange(AL_NO_ERROR); }

// Searches the live list only, so a deleted source's name gives null. The caller must hold the
// context lock while it walks the list and uses the result.
ALsource* AL_FindSource(const ALCcontext_struct* context, int32_t name) {
  for (ALsource* s = context->sourceHead; s; s = s->next) {
    if (s->name == name) return s;
  }
  return nullptr;
}

ALbuffer* AL_FindBuffer(const ALCcontext_struct* context, int32_t name) {
  // Buffer names start at 1, so 0 stands for no buffer; alSourcei relies on this to detach one.
  if (name == 0) return nullptr;
  for (ALbuffer* b = context->bufferHead; b; b = b->next) {
    if (b->name == name) return b;
  }
  return nullptr;
}

bool AL_BufferInUse(const ALCcontext_struct* context, const ALbuffer* buffer) {
  if (buffer->queuedOn) return true;
  // Deleted sources keep their properties for reuse, their buffer included.
  for (const ALsource* s = context->sourceHead; s; s = s->next) {
    if (s->currentBuffer == buffer) return true;
  }
  for (const ALsource* s = context->freeSources; s; s = s->next) {
    if (s->currentBuffer == buffer) return true;
  }
  return false;
}

ALCcontext_struct* alcCreateContext(ALCdevice_struct* device, const int32_t*) {
  ALCcontext_struct* context = new (std::nothrow) ALCcontext_struct();
  if (!context) return nullptr;
  context->device = device;
  return context;
}

void alcDestroyContext(ALCcontext_struct* context) {
  if (!context) return;
  // Waits for a block or a call in progress on it.
  CurrentLock().Lock();
  // Once this is cleared under the lock, no call or block can pick the context up again, so the
  // lists below are freed without holding it.
  if (s_current == context) s_current = nullptr;
  CurrentLock().Unlock();
  for (ALsource* s = context->sourceHead; s;) {
    ALsource* next = s->next;
    delete s;
    s = next;
  }
  // Deleting a source only moves its record to this list; the memory is released here.
  for (ALsource* s = context->freeSources; s;) {
    ALsource* next = s->next;
    delete s;
    s = next;
  }
  for (ALbuffer* b = context->bufferHead; b;) {
    ALbuffer* next = b->next;
    FreeBuffer(b);
    b = next;
  }
  delete context;
}

bool alcMakeContextCurrent(ALCcontext_struct* context) {
  CurrentLock().Lock();
  // The context is not owned, and null detaches. As blocks and calls hold the lock throughout,
  // none still uses the previous context when this returns.
  s_current = context;
  CurrentLock().Unlock();
  return true;
}

ALCcontext_struct* alcGetCurrentContext() {
  CurrentLock().Lock();
  // The lock is gone by the time the caller has the pointer, so the caller must make sure nobody
  // destroys the context meanwhile.
  ALCcontext_struct* context = s_current;
  CurrentLock().Unlock();
  return context;
}

ALCdevice_struct* alcGetContextsDevice(ALCcontext_struct* context) { return context ? context->device : nullptr; }

void alcSetListenerMask(uint32_t mask) {
  // Under the context lock: alSourcePlay reads the mask there.
  ALContextLock context;
  // Reaches a source only at its next alSourcePlay; those already playing keep the mask they
  // copied.
  if (context) context->listenerMask = mask;
}

bool ALC_Init(const void* a, const void* b) {
  // The pointers must be both null or both set; they are only compared. A second start without
  // ALC_Quit is refused, not counted.
  if (s_initialised || ((a == nullptr) != (b == nullptr))) return false;
  ALCdevice_struct* device = alcOpenDevice(nullptr);
  if (!device) return false;
  ALCcontext_struct* context = alcCreateContext(device, nullptr);
  if (!context) {
    alcCloseDevice(device);
    return false;
  }
  alcMakeContextCurrent(context);
  s_initialised = true;
  return true;
}

bool ALC_Quit() {
  if (!s_initialised) return false;
  // Read before the current context is cleared, since s_current is the only record of it here.
  ALCcontext_struct* context = alcGetCurrentContext();
  ALCdevice_struct* device = alcGetContextsDevice(context);
  alcMakeContextCurrent(nullptr);
  // The device's thread is stopped and joined before the context it mixes goes.
  if (device) alcCloseDevice(device);
  alcDestroyContext(context);
  s_initialised = false;
  return true;
}

// Listener and global.

void alListener3f(int32_t parameter, float x, float y, float z) {
  ALContextLock context;
  if (!context) return;
  float* target = parameter == AL_POSITION   ? context->listener.position
                  : parameter == AL_VELOCITY ? context->listener.velocity
                                             : nullptr;
  if (!target) {
    AL_SetError(context.get(), AL_INVALID_ENUM);
    return;
  }
  target[0] = x;
  target[1] = y;
  target[2] = z;
}

void alListenerf(int32_t parameter, float value) {
  ALContextLock context;
  if (!context) return;
  if (parameter != AL_GAIN) {
    AL_SetError(context.get(), AL_INVALID_ENUM);
  } else if (!(value >= 0.0f)) {
    // The negated test also catches NaN, which fails every comparison.
    AL_SetError(context.get(), AL_INVALID_VALUE);
  } else {
    context->listener.gain = value;
  }
}

void alListenerfv(int32_t parameter, const float* values) {
  ALContextLock context;
  if (!context) return;
  ALListener& listener = context->listener;
  // The parameter is checked before the pointer, so an unknown one with null values reports
  // AL_INVALID_ENUM.
  switch (parameter) {
    case AL_POSITION:
    case AL_VELOCITY:
    case AL_GAIN:
    case AL_ORIENTATION: break;
    default: AL_SetError(context.get(), AL_INVALID_ENUM); return;
  }
  if (!values) {
    AL_SetError(context.get(), AL_INVALID_VALUE);
    return;
  }
  switch (parameter) {
    case AL_POSITION:
      for (int i = 0; i < 3; i++) listener.position[i] = values[i];
      break;
    case AL_VELOCITY:
      for (int i = 0; i < 3; i++) listener.velocity[i] = values[i];
      break;
    case AL_GAIN:
      if (!(values[0] >= 0.0f)) {
        AL_SetError(context.get(), AL_INVALID_VALUE);
      } else {
        listener.gain = values[0];
      }
      break;
    // Only AL_ORIENTATION is left, which needs six floats: at first, then up. The default listener
    // would be 0, 0, -1, 0, 1, 0.
    default:
      for (int i = 0; i < 3; i++) listener.at[i] = values[i];
      for (int i = 0; i < 3; i++) listener.up[i] = values[3 + i];
      break;
  }
}

void alDistanceModel(int32_t model) {
  ALContextLock context;
  if (!context) return;
  // The range test relies on the distance models having consecutive values. Sources hold their own
  // distanceModel, which this does not change.
  if (model == AL_NONE || (model >= AL_INVERSE_DISTANCE && model <= AL_EXPONENT_DISTANCE_CLAMPED)) {
    context->distanceModel = model;
  } else {
    AL_SetError(context.get(), AL_INVALID_VALUE);
  }
}
