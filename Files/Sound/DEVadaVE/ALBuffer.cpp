// Buffers: names, sample data (pointed at, not copied) and their queries.
#include "Files/Code/CompiledCode.h"
#include "Files/Sound/DEVadaVE/ALContext.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

namespace {

// Keeps the context's doubly linked list of buffers and describes the sample memory each one
// points at. alGenBuffers appends empty entries, alBufferData fills one in after its checks pass,
// and alDeleteBuffers unlinks and frees them. The functions find a buffer by its name while
// holding the context lock, and do nothing without a context.
constexpr const char* kDefaultDebugName = "test";

// A missing neighbour means the buffer sits at that end, so the head or tail moves instead;
// removing the sole buffer leaves both null.
void Unlink(ALCcontext_struct* context, ALbuffer* buffer) {
  if (buffer->prev) buffer->prev->next = buffer->next;
  else context->bufferHead = buffer->next;
  if (buffer->next) buffer->next->prev = buffer->prev;
  else context->bufferTail = buffer->prev;
}

bool MixableInput(int32_t format) {
  switch (format) {
    case AL_FORMAT_MONO8:
    case AL_FORMAT_MONO16:
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_STEREO16:
    case AL_FORMAT_MONO_FLOAT32:
    case AL_FORMAT_STEREO_FLOAT32:
    case AL_FORMAT_MONO_DOUBLE_EXT:
    case AL_FORMAT_STEREO_DOUBLE_EXT: return true;
    default: return false;
  }
}

}  // namespace

void alGenBuffers(int32_t n, int32_t* names) {
  ALContextLock context;
  if (!context || !names) return;
  for (int32_t i = 0; i < n; i++) {
    ALbuffer* buffer = new ALbuffer();
    buffer->name = context->nextBufferName++;
    buffer->debugName = kDefaultDebugName;
    buffer->prev = context->bufferTail;
    if (context->bufferTail) context->bufferTail->next = buffer;
    else context->bufferHead = buffer;
    context->bufferTail = buffer;
    names[i] = buffer->name;
  }
}

void alDeleteBuffers(int32_t n, const int32_t* names) {
  ALContextLock context;
  if (!context || !names) return;
  for (int32_t i = 0; i < n; i++) {
    ALbuffer* buffer = AL_FindBuffer(context.get(), names[i]);
    // Unknown names and buffers still in use are skipped without an error, and the rest of the
    // list is still deleted. A name given twice is no longer found the second time.
    if (!buffer || AL_BufferInUse(context.get(), buffer)) continue;
    Unlink(context.get(), buffer);
    if (buffer->flags & ALBUFFER_OWNS_DATA) MemoryManager_Free(const_cast<uint8_t*>(buffer->data));
    if (buffer->ownsDebugName) MemoryManager_Free(const_cast<char*>(buffer->debugName));
    delete buffer;
  }
}

bool alIsBuffer(int32_t name) {
  ALContextLock context;
  return context && AL_FindBuffer(context.get(), name) != nullptr;
}

void alBufferData(int32_t name, int32_t format, const void* data, int32_t size, int32_t frequency) {
  ALContextLock context;
  if (!context) return;
  ALbuffer* buffer = AL_FindBuffer(context.get(), name);
  if (!buffer) {
    AL_SetError(context.get(), AL_INVALID_NAME);
    return;
  }
  // A buffer in use is refused because the assignments below would swap the samples and their
  // length under its user.
  if (size < 1 || !data || AL_BufferInUse(context.get(), buffer)) {
    AL_SetError(context.get(), AL_INVALID_VALUE);
    return;
  }
  // Must come before the modulo below: an unknown format has the shape {0, 0} and would make the
  // divisor zero.
  if (!MixableInput(format)) {
    AL_SetError(context.get(), AL_INVALID_ENUM);
    return;
  }
  ALFormatShape shape = AL_FormatShape(format);
  int32_t frameSize = shape.bytes * shape.channels;
  // Only whole frames are accepted. 16-bit stereo has 2 * 2 = 4 bytes per frame, so 4096 bytes
  // give 1024 frames and 4098 bytes are refused.
  if (size % frameSize != 0) {
    AL_SetError(context.get(), AL_INVALID_VALUE);
    return;
  }
  buffer->data = static_cast<const uint8_t*>(data);
  buffer->size = size;
  buffer->format = format;
  buffer->frequency = frequency;
  buffer->frameSize = frameSize;
  buffer->frameCount = size / frameSize;
}

void alGetBufferi(int32_t name, int32_t parameter, int32_t* out) {
  ALContextLock context;
  if (!context) return;
  if (!out) {
    AL_SetError(context.get(), AL_INVALID_VALUE);
    return;
  }
  ALbuffer* buffer = AL_FindBuffer(context.get(), name);
  if (!buffer) {
    AL_SetError(context.get(), AL_INVALID_NAME);
    return;
  }
  ALFormatShape shape = AL_FormatShape(buffer->format);
  switch (parameter) {
    case AL_FREQUENCY: *out = buffer->frequency; break;
    case AL_BITS: *out = shape.bytes * 8; break;
    case AL_CHANNELS: *out = shape.channels; break;
    case AL_SIZE: *out = buffer->size; break;
    default: AL_SetError(context.get(), AL_INVALID_ENUM); break;
  }
}

void alBufferName(int32_t name, const char* text) {
  ALContextLock context;
  if (!context) return;
  ALbuffer* buffer = AL_FindBuffer(context.get(), name);
  if (!buffer) return;
  // The default name is a string literal, so only a duplicated name may be freed.
  if (buffer->ownsDebugName) MemoryManager_Free(const_cast<char*>(buffer->debugName));
  buffer->debugName = String_Duplicate(text);
  buffer->ownsDebugName = buffer->debugName != nullptr;
}

void alBufferOwnData(int32_t name) {
  ALContextLock context;
  if (!context) return;
  // alDeleteBuffers will now release the samples with MemoryManager_Free, so they must come from
  // that allocator.
  if (ALbuffer* buffer = AL_FindBuffer(context.get(), name)) buffer->flags |= ALBUFFER_OWNS_DATA;
}
