// The buffer table: buffers addressed by index from scripts and engine code,
// the buffer_* built-ins and the asynchronous save and load groups.
//
// The slot search and the growth of the table are locked ("Buffer_Alloc");
// everything else runs on the main thread.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

struct IBuffer;

// The first empty slot (the table grows to 32, then doubles, when none is
// left); the slot is reserved until the caller stores its buffer.
int32_t Buffer_AllocSlot();
// A new buffer of the type (3: fast; 0, 1, 2, 4: standard); -1 and the
// unknown-type error for any other type.
int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment);
// A buffer over a block of size used bytes: a fast buffer copies it (and
// frees an owned block), other types are built over the block itself.
int32_t Buffer_CreateFromData(void* block, int32_t size, bool owns, int32_t type, int32_t alignment);
// Puts a buffer made by the caller into a new slot (taking it over); its
// index, or -1 (the buffer destroyed) when the table cannot grow.
int32_t Buffer_Adopt(IBuffer* buffer);
// The buffer of a slot, or null (index outside the table, empty slot).
IBuffer* Buffer_Get(int32_t index);
// Destroys the buffer in a valid slot and empties the slot; any other index
// is left alone.
void Buffer_Free(int32_t index);
// Game end: destroys every buffer (the capacity is kept) and forgets the
// pending asynchronous items.
void Buffer_FreeAll();
// A buffer sound's reference: the buffer can then be neither deleted nor
// resized. Release logs "Decrementing buffer ref count to less than zero\n"
// when the count would fall below 0.
void Buffer_AddAudioRef(int32_t index);
void Buffer_ReleaseAudioRef(int32_t index);
// Non-empty slots (the number of live buffers, for the debug statistics),
// and the table's capacity.
int32_t Buffer_Count();
int32_t Buffer_Capacity();
// WriteRaw (u8) / Write on the buffer of an index; "Illegal Buffer Index %d"
// and -1 when there is none.
int32_t Buffer_WriteBytes(int32_t index, const void* bytes, int32_t count);
int32_t Buffer_WriteValue(int32_t index, int32_t type, const RValue* value);

// One file of an asynchronous group.
struct BufferAsyncItem {
  BufferAsyncItem* next;
  int32_t bufferIndex;
  char* fileName;  // owned copy
  uint8_t* data;   // saves: a copy of the bytes to write (owned); loads: none
  int32_t size;
  int32_t offset;
};
// Starts a group request over the items (taken over); its id, or -1 when a
// load group mixes files of the program folder and the save area.
int32_t Buffer_StartAsyncGroup(bool isSave, BufferAsyncItem* items, const char* groupName);

// Registers the buffer_* built-ins.
void Buffer_RegisterFunctions();
