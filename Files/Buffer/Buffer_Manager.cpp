// The buffer table: slots handed out under "Buffer_Alloc", creation by type
// and from memory blocks, destruction one by one and at game end.
#include "Files/Buffer/Buffer_Manager.h"

#include "Files/Buffer/Buffer_Async.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Error.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

namespace {

// Keeps a growable array of buffer pointers whose positions serve as the buffer indices. Creation
// builds an IBuffer and passes it to Buffer_Adopt, which reserves a slot through Buffer_AllocSlot
// and stores the pointer there. Access by index goes through Buffer_Get, which hides empty and
// reserved slots alike. Slot search, growth and release share one mutex, while lookups take no
// lock.
IBuffer** s_slots = nullptr;
int32_t s_capacity = 0;
int32_t s_firstFree = 0;  // no free slot lies below it

// A slot handed out but not yet filled; never a buffer.
IBuffer* const kReserved = reinterpret_cast<IBuffer*>(alignof(IBuffer));

// Built on first use and never destroyed, so it stays usable while static objects are torn down at
// exit.
Mutex& AllocMutex() {
  static Mutex* mutex = new Mutex("Buffer_Alloc");
  return *mutex;
}

struct AllocLock {
  AllocLock() { AllocMutex().Lock(); }
  ~AllocLock() { AllocMutex().Unlock(); }
  AllocLock(const AllocLock&) = delete;
  AllocLock& operator=(const AllocLock&) = delete;
};

}  // namespace

int32_t Buffer_AllocSlot() {
  AllocLock lock;
  for (int32_t i = s_firstFree; i < s_capacity; ++i) {
    if (!s_slots[i]) {
      s_slots[i] = kReserved;
      // Slots below i were already taken, so the next search can start just past this one.
      s_firstFree = i + 1;
      return i;
    }
  }
  // With 32 slots all taken, the new capacity is 64, index 32 is returned and the next search
  // starts at 33. The cleared allocation makes the added slots read as empty.
  const int32_t capacity = s_capacity == 0 ? 32 : s_capacity * 2;
  auto* slots = static_cast<IBuffer**>(MEM_ALLOC_CLEAR(sizeof(IBuffer*) * static_cast<size_t>(capacity)));
  // The old table is still in place here, so a failed growth loses no buffers.
  if (!slots) return -1;
  for (int32_t i = 0; i < s_capacity; ++i) slots[i] = s_slots[i];
  MEM_FREE(s_slots);
  s_slots = slots;
  const int32_t index = s_capacity;
  s_capacity = capacity;
  s_slots[index] = kReserved;
  s_firstFree = index + 1;
  return index;
}

int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment) {
  if (type < BUFFER_FIXED || type > BUFFER_VBUFFER) {
    Error_Report("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
    return -1;
  }
  IBuffer* buffer = type == BUFFER_FAST ? static_cast<IBuffer*>(new Buffer_Fast(size, alignment))
                                        : static_cast<IBuffer*>(new Buffer_Standard(size, type, alignment));
  // A size of 0 passes even without a data block.
  if (size > 0 && !buffer->m_pData) {
    // The block could not be allocated.
    delete buffer;
    return -1;
  }
  return Buffer_Adopt(buffer);
}

int32_t Buffer_CreateFromData(void* block, int32_t size, bool owns, int32_t type, int32_t alignment) {
  if (size < 0) size = 0;
  IBuffer* buffer;
  if (type == BUFFER_FAST) {
    buffer = new Buffer_Fast(size, alignment);
    if (size > 0 && !buffer->m_pData) {
      delete buffer;
      // An owned block is consumed on failure too, so the caller must not free it after a -1.
      if (owns) MEM_FREE(block);
      return -1;
    }
    buffer->WriteRaw(BUFFER_U8, block, size);
    if (owns) MEM_FREE(block);
  } else {
    buffer = new Buffer_Standard();
    buffer->ConstructOver(block, size, type, alignment, owns);
  }
  buffer->m_UsedSize = buffer->m_Size;
  return Buffer_Adopt(buffer);
}

int32_t Buffer_Adopt(IBuffer* buffer) {
  AllocLock lock;  // recursive: the slot search takes it again
  const int32_t index = Buffer_AllocSlot();
  if (index < 0) {
    delete buffer;
    return -1;
  }
  s_slots[index] = buffer;
  return index;
}

IBuffer* Buffer_Get(int32_t index) {
  if (index < 0 || index >= s_capacity) return nullptr;
  IBuffer* buffer = s_slots[index];
  // The marker is not a real object and must not be dereferenced.
  return buffer == kReserved ? nullptr : buffer;
}

void Buffer_Free(int32_t index) {
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) return;
  delete buffer;
  AllocLock lock;
  s_slots[index] = nullptr;
  // Keeps the search start valid: if it is 5, freeing slot 2 lowers it to 2, while freeing slot 7
  // leaves it at 5.
  if (index < s_firstFree) s_firstFree = index;
}

void Buffer_AddAudioRef(int32_t index) {
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) return;
  ++buffer->m_RefCount;
  ++buffer->m_AudioRefCount;
}

void Buffer_ReleaseAudioRef(int32_t index) {
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) return;
  if (buffer->m_AudioRefCount > 0) --buffer->m_AudioRefCount;
  // With both counts at 0, the audio count stays 0, while this one reaches -1, is logged and goes
  // back to 0.
  if (--buffer->m_RefCount < 0) {
    g_ReleaseConsole->Output("Decrementing buffer ref count to less than zero\n");
    buffer->m_RefCount = 0;
  }
}

void Buffer_FreeAll() {
  BufferAsync_Reset();
  for (int32_t i = 0; i < s_capacity; ++i) {
    // Reserved slots are emptied without a delete.
    if (s_slots[i] && s_slots[i] != kReserved) delete s_slots[i];
    s_slots[i] = nullptr;
  }
  s_firstFree = 0;
}

int32_t Buffer_Count() {
  int32_t n = 0;
  for (int32_t i = 0; i < s_capacity; ++i)
    if (s_slots[i]) ++n;
  return n;
}

int32_t Buffer_Capacity() { return s_capacity; }

int32_t Buffer_WriteBytes(int32_t index, const void* bytes, int32_t count) {
  IBuffer* buffer = Buffer_Get(index);
  // A slot that is reserved but not yet filled is reported as illegal too.
  if (!buffer) {
    Error_Report("Illegal Buffer Index %d", index);
    return -1;
  }
  return buffer->WriteRaw(BUFFER_U8, bytes, count);
}

int32_t Buffer_WriteValue(int32_t index, int32_t type, const RValue* value) {
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) {
    Error_Report("Illegal Buffer Index %d", index);
    return -1;
  }
  return buffer->Write(type, value);
}
