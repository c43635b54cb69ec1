// The vertex-buffer table, begin and end, freezing into a device buffer and
// the copies between vertex buffers and binary buffers.
#include "Files/Code/Function.h"
#include "Files/Graphics_API/GR_VertexBuffer.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "Platform/MemoryManager.h"

namespace {

// Keeps vertex buffers in a table of pointers, where a buffer's slot number is the index that
// callers hold. A buffer is filled between a begin, which resets its counters and records the
// format being written, and an end, which makes that format the one of the finished data. The
// bytes can then move into a device buffer, after which begin, end and the copies refuse the
// buffer, or be copied out by the three built-ins at the bottom. Freezing and those built-ins size
// the data through VertexBuffer_DataVertices, so both the format's present stride and the used
// bytes limit it.
Buffer_Vertex** s_table = nullptr;
// Slots in the table, empty ones included; it is 0 until the first create and does not shrink.
int32_t s_capacity = 0;

// Drops the device object first, then the record around it. The pointer is nulled, so a second
// call does nothing.
void ReleaseDevice(Buffer_Vertex* vb) {
  if (!vb->m_pDeviceBuffer) return;
  GR_DynVB_Release(vb->m_pDeviceBuffer);
  MEM_FREE(vb->m_pDeviceBuffer);
  vb->m_pDeviceBuffer = nullptr;
}

// Leaves the table alone: a caller whose buffer sits in a slot must clear that slot itself.
void Destroy(Buffer_Vertex* vb) {
  ReleaseDevice(vb);
  MEM_FREE(vb->m_pData);
  delete vb;
}

}  // namespace

// A format replaced by one with a larger stride cannot make a copy read past
// the data.
int32_t VertexBuffer_DataVertices(const Buffer_Vertex* vb, const VertexFormat* format) {
  if (!format || format->stride <= 0) return 0;
  // Ten vertices written at 24 bytes use 240 bytes; if the format's stride is now 36, only 240 /
  // 36 = 6 whole vertices can be read, and 6 is returned.
  const int64_t whole = vb->m_UsedBytes / static_cast<uint32_t>(format->stride);
  return static_cast<int32_t>(std::min<int64_t>(vb->m_VertexCount, whole));
}

int32_t VertexBuffer_Create(uint32_t size) {
  auto* vb = new Buffer_Vertex();
  if (size > 0) {
    vb->m_pData = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(size));
    if (!vb->m_pData) {
      delete vb;
      return -1;
    }
  }
  vb->m_Capacity = size;
  // The lowest empty slot is taken, so the index of a deleted buffer can come to name a new one.
  int32_t index = 0;
  while (index < s_capacity && s_table[index]) ++index;
  if (index == s_capacity) {
    // The table goes 32, 64, 128 and so on. Existing pointers keep their positions, so indexes
    // already handed out stay valid, and index, equal to the old capacity, is the first new slot.
    const int32_t capacity = s_capacity == 0 ? 32 : s_capacity * 2;
    auto* table = static_cast<Buffer_Vertex**>(MEM_ALLOC_CLEAR(sizeof(Buffer_Vertex*) * static_cast<size_t>(capacity)));
    if (!table) {
      Destroy(vb);
      return -1;
    }
    for (int32_t i = 0; i < s_capacity; ++i) table[i] = s_table[i];
    MEM_FREE(s_table);
    s_table = table;
    s_capacity = capacity;
  }
  s_table[index] = vb;
  return index;
}

// Null for an index out of range and for an empty slot alike; the capacity of 0 also covers a
// table not yet made.
Buffer_Vertex* VertexBuffer_Get(int32_t index) {
  return index >= 0 && index < s_capacity ? s_table[index] : nullptr;
}

bool VertexBuffer_Delete(int32_t index) {
  Buffer_Vertex* vb = VertexBuffer_Get(index);
  if (!vb) return false;
  Destroy(vb);
  s_table[index] = nullptr;
  return true;
}

// Keeps the data block and its capacity, so refilling a buffer reuses its memory. m_DataFormat
// still holds the earlier format until the end call replaces it.
void VertexBuffer_Begin(int32_t index, int32_t format) {
  Buffer_Vertex* vb = VertexBuffer_Get(index);
  if (!vb || vb->m_Frozen) {
    Error_Report("Illegal vertex buffer specified");
    return;
  }
  const VertexFormat* f = VertexFormat_Get(format);
  if (!f) {
    Error_Report("Illegal vertex format specified");
    return;
  }
  vb->m_WrittenMask = 0;
  vb->m_UsedBytes = 0;
  vb->m_VertexCount = 0;
  vb->m_ElementCounter = 0;
  vb->m_ElementsPerVertex = f->elementCount;
  vb->m_WritingFormat = format;
}

void VertexBuffer_End(int32_t index) {
  Buffer_Vertex* vb = VertexBuffer_Get(index);
  if (!vb || vb->m_Frozen) {
    Error_Report("Illegal vertex buffer specified.");
    return;
  }
  // A nonzero mask means the checked writers left a vertex incomplete; the buffer then stays in
  // writing state.
  if (vb->m_WrittenMask != 0) {
    Error_Report("Must finish writing vertex before end.");
    return;
  }
  vb->m_DataFormat = vb->m_WritingFormat;
  vb->m_WritingFormat = -1;
}

// Without a valid writing format the stride counts as 0, so no extra room is asked for.
void VertexBuffer_EnsureRoom(Buffer_Vertex* vb) {
  const VertexFormat* f = VertexFormat_Get(vb->m_WritingFormat);
  const uint32_t stride = f && f->stride > 0 ? static_cast<uint32_t>(f->stride) : 0;
  VertexBuffer_EnsureBytes(vb, stride);
}

bool VertexBuffer_EnsureBytes(Buffer_Vertex* vb, uint32_t bytes) {
  const uint64_t need = uint64_t{vb->m_UsedBytes} + bytes;
  if (need <= vb->m_Capacity) return true;
  // With 100 bytes of capacity, 90 used and 24 requested, 114 are needed and the block grows to
  // 100 + 50 + 24 = 174. The 64-bit sum cannot wrap before the limit check below.
  uint64_t capacity = uint64_t{vb->m_Capacity} + vb->m_Capacity / 2 + bytes;
  if (capacity < need) capacity = need;
  if (capacity > UINT32_MAX) return false;
  auto* data = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(capacity)));
  if (!data) return false;
  // Copies the whole old capacity, not just the used bytes: with the checked writers, elements of
  // the unfinished vertex lie beyond m_UsedBytes and would be lost.
  if (vb->m_pData && vb->m_Capacity) std::memcpy(data, vb->m_pData, vb->m_Capacity);
  MEM_FREE(vb->m_pData);
  vb->m_pData = data;
  vb->m_Capacity = static_cast<uint32_t>(capacity);
  return true;
}

// Builds and checks the device buffer before touching the old state, so a failed allocation or
// creation leaves the buffer unfrozen with its data intact.
void VertexBuffer_Freeze(Buffer_Vertex* vb) {
  const VertexFormat* f = VertexFormat_Get(vb->m_DataFormat);
  const int32_t count = VertexBuffer_DataVertices(vb, f);
  auto* device = static_cast<GR_DynVB*>(MEM_ALLOC_CLEAR(sizeof(GR_DynVB)));
  if (!device) return;
  GR_DynVB_Create(device, vb->m_DataFormat, count, 0);
  if (!device->buffer) {
    GR_DynVB_Release(device);
    MEM_FREE(device);
    return;
  }
  // The update cuts the byte count to the device buffer's size, so a partial vertex at the end is
  // not uploaded.
  GR_DynVB_Update(device, vb->m_pData, vb->m_UsedBytes);
  ReleaseDevice(vb);
  vb->m_pDeviceBuffer = device;
  vb->m_Frozen = true;
  MEM_FREE(vb->m_pData);
  vb->m_pData = nullptr;
}

// Only the device objects go; the records and table entries stay. GR_DynVB_Release nulls the inner
// pointer, so a later Destroy frees the record without releasing the object twice.
void VertexBuffer_ReleaseAll() {
  for (int32_t i = 0; i < s_capacity; ++i)
    if (s_table[i] && s_table[i]->m_pDeviceBuffer) GR_DynVB_Release(s_table[i]->m_pDeviceBuffer);
}

// The slots are emptied but the table array is kept for later creates.
void VertexBuffer_FreeAll() {
  for (int32_t i = 0; i < s_capacity; ++i) {
    if (s_table[i]) Destroy(s_table[i]);
    s_table[i] = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Copies between vertex buffers and binary buffers.
namespace {

bool ValidAlignment(int32_t alignment) { return alignment >= 1 && alignment <= BUFFER_MAX_ALIGNMENT; }

// Frees what the result held before overwriting it.
void SetReal(RValue* result, double d) {
  RValue_Free(result);
  RValue_SetReal(result, d);
}

}  // namespace

TESSARO_BUILTIN(F_BufferCreateFromVertexBuffer) {
  // Set first, so each early return below leaves -1 as the result.
  SetReal(result, -1);
  Buffer_Vertex* vb = VertexBuffer_Get(Arg_GetInt32(args, 0));
  const int32_t type = Arg_GetInt32(args, 1), alignment = Arg_GetInt32(args, 2);
  if (!vb) return Error_Report("buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.");
  if (vb->m_Frozen) return Error_Report("buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.");
  if (vb->m_VertexCount <= 0 || vb->m_DataFormat == -1)
    return Error_Report("buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer.");
  if (!ValidAlignment(alignment)) return Error_Report("buffer_create_from_vertex_buffer: Illegal alignment size");
  const VertexFormat* f = VertexFormat_Get(vb->m_DataFormat);
  if (!f) return;
  const int64_t length = int64_t{VertexBuffer_DataVertices(vb, f)} * f->stride;
  // 60,000,000 vertices of 36 bytes make 2,160,000,000 bytes, past INT32_MAX, so no buffer is
  // created and the index is -1.
  const int32_t index = length <= INT32_MAX ? Buffer_Create(static_cast<int32_t>(length), type, alignment) : -1;
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) return Error_Report("buffer_create_from_vertex_buffer: Error occurred created buffer");
  Buffer_CopyMemory(buffer, vb->m_pData, static_cast<int32_t>(length), 0, static_cast<int32_t>(length), 0, false,
                    false, false);
  buffer->m_UsedSize = static_cast<int32_t>(length);
  SetReal(result, index);
}

// Copies a range of vertices: a start out of range is an error, while a count that runs too far is
// shortened.
TESSARO_BUILTIN(F_BufferCreateFromVertexBufferExt) {
  SetReal(result, -1);
  Buffer_Vertex* vb = VertexBuffer_Get(Arg_GetInt32(args, 0));
  const int32_t type = Arg_GetInt32(args, 1), alignment = Arg_GetInt32(args, 2);
  const int32_t first = Arg_GetInt32(args, 3);
  int32_t count = Arg_GetInt32(args, 4);
  if (!vb) return Error_Report("buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist.");
  if (vb->m_Frozen)
    return Error_Report("buffer_create_from_vertex_buffer_ext: Can't create buffer from frozen vertex buffer.");
  if (vb->m_VertexCount <= 0 || vb->m_DataFormat == -1)
    return Error_Report("buffer_create_from_vertex_buffer_ext: Can't create buffer from empty vertex buffer.");
  if (!ValidAlignment(alignment)) return Error_Report("buffer_create_from_vertex_buffer_ext: Illegal alignment size");
  if (count < 1) return Error_Report("buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.");
  if (first < 0 || first >= vb->m_VertexCount)
    return Error_Report("buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.");
  const VertexFormat* f = VertexFormat_Get(vb->m_DataFormat);
  if (!f) return Error_Report("buffer_create_from_vertex_buffer_ext: vertex format is invalid.");
  const int32_t available = VertexBuffer_DataVertices(vb, f);
  // The earlier check used the recorded vertex count, which can exceed what the present stride
  // allows. With 10 recorded and 6 available, a start of 7 passes there and stops here.
  if (first >= available)
    return Error_Report("buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.");
  // Subtracting instead of adding first and count avoids overflow for a huge count; the check
  // above keeps the result at 1 or more.
  count = std::min(count, available - first);
  const int64_t length = int64_t{count} * f->stride;
  const int32_t index = length <= INT32_MAX ? Buffer_Create(static_cast<int32_t>(length), type, alignment) : -1;
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) return Error_Report("buffer_create_from_vertex_buffer_ext: Error occurred created buffer");
  Buffer_CopyMemory(buffer, vb->m_pData + int64_t{first} * f->stride, static_cast<int32_t>(length), 0,
                    static_cast<int32_t>(length), 0, false, false, false);
  buffer->m_UsedSize = static_cast<int32_t>(length);
  SetReal(result, index);
}

// Writes into an existing buffer at a byte offset and leaves the result untouched.
TESSARO_BUILTIN(F_BufferCopyFromVertexBuffer) {
  Buffer_Vertex* vb = VertexBuffer_Get(Arg_GetInt32(args, 0));
  const int32_t first = Arg_GetInt32(args, 1);
  int32_t count = Arg_GetInt32(args, 2);
  const int32_t destination = Arg_GetInt32(args, 3), offset = Arg_GetInt32(args, 4);
  if (!vb) return Error_Report("buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index");
  if (vb->m_Frozen) return Error_Report("buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer.");
  if (vb->m_VertexCount <= 0 || vb->m_DataFormat == -1)
    return Error_Report("buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer.");
  if (count < 1) return Error_Report("buffer_copy_from_vertex_buffer: Specified number of verts invalid.");
  if (first < 0 || first >= vb->m_VertexCount)
    return Error_Report("buffer_copy_from_vertex_buffer: Specified start vertex out of range.");
  const VertexFormat* f = VertexFormat_Get(vb->m_DataFormat);
  if (!f) return Error_Report("buffer_copy_from_vertex_buffer: vertex format is invalid.");
  IBuffer* buffer = Buffer_Get(destination);
  if (!buffer) return Error_Report("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
  const int32_t available = VertexBuffer_DataVertices(vb, f);
  if (first >= available) return Error_Report("buffer_copy_from_vertex_buffer: Specified start vertex out of range.");
  count = std::min(count, available - first);
  // Copies run in 32-bit byte counts: the part beyond them is not reached.
  const int64_t start = int64_t{first} * f->stride;
  // A start of 2,147,483,000 leaves room for 647 bytes at most. A start past the limit gives a
  // negative length, which the next line turns into a quiet return.
  const int64_t length = std::min<int64_t>(int64_t{count} * f->stride, INT32_MAX - start);
  if (start >= INT32_MAX || length <= 0) return;
  // The destination's type sets the grow and wrap arguments here; the create built-ins pass false,
  // as their new buffer is made to the exact length.
  Buffer_CopyMemory(buffer, vb->m_pData + start, static_cast<int32_t>(length), 0, static_cast<int32_t>(length), offset,
                    buffer->m_Type == BUFFER_GROW, buffer->m_Type == BUFFER_WRAP, false);
}
