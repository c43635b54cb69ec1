// Vertex buffers: script-built arrays of vertices laid out by a user vertex
// format, written element by element between vertex_begin and vertex_end and
// drawn with vertex_submit through the frame's vertex batch, or after
// vertex_freeze from a device vertex buffer that keeps no CPU copy.
//
// Main thread only; no lock.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

class CInstance;
struct GR_DynVB;
struct VertexFormat;

struct Buffer_Vertex {
  uint8_t* m_pData = nullptr;  // CPU-side bytes; null once frozen
  uint32_t m_Capacity = 0;
  // Checked writers: the start of the current vertex (all complete vertices
  // before it); fast writers: the offset of the next element.
  uint32_t m_UsedBytes = 0;
  int32_t m_ElementCounter = 0;     // elements of the current vertex (fast writers)
  int32_t m_ElementsPerVertex = 0;  // of the format given to vertex_begin
  uint32_t m_WrittenMask = 0;       // element bits written of the current vertex (checked writers)
  int32_t m_VertexCount = 0;
  bool m_Frozen = false;
  int32_t m_WritingFormat = -1;  // between vertex_begin and vertex_end, else -1
  int32_t m_DataFormat = -1;     // of the finished data, -1 until then
  GR_DynVB* m_pDeviceBuffer = nullptr;
};

// A new vertex buffer of size bytes (zero-filled) in the first free slot;
// -1 when the bytes cannot be allocated.
int32_t VertexBuffer_Create(uint32_t size);
Buffer_Vertex* VertexBuffer_Get(int32_t index);
// Frees the data and the device buffer and empties the slot; false when the
// index names no vertex buffer.
bool VertexBuffer_Delete(int32_t index);
void VertexBuffer_Begin(int32_t index, int32_t format);
void VertexBuffer_End(int32_t index);
// The common check of the checked writers: null (and a report) when the
// call cannot write; the result becomes 0.
Buffer_Vertex* VertexBuffer_GetForWrite(RValue* result, int32_t argc, RValue* args, int32_t expected);
// Room for one more vertex of the writing format.
void VertexBuffer_EnsureRoom(Buffer_Vertex* vb);
// Room for `bytes` more after the used bytes (the capacity grows by half of
// itself plus the request); false when the block cannot grow.
bool VertexBuffer_EnsureBytes(Buffer_Vertex* vb, uint32_t bytes);
// The whole vertices the data holds in the format: the vertex count, cut at
// the used bytes (0 without a format).
int32_t VertexBuffer_DataVertices(const Buffer_Vertex* vb, const VertexFormat* format);
void VertexBuffer_Freeze(Buffer_Vertex* vb);
// Releases every device buffer (graphics shutdown).
void VertexBuffer_ReleaseAll();
// Game end: frees every vertex buffer and empties the table.
void VertexBuffer_FreeAll();

// Registers the vertex_* built-ins (the writers, vertex_submit and
// vertex_freeze are switchable rows of release mode), and before them the
// buffer built-ins that copy from vertex buffers and to and from surfaces.
void Vertex_RegisterFunctions();

// The buffer built-ins that copy from vertex buffers.
TESSARO_BUILTIN(F_BufferCreateFromVertexBuffer);
TESSARO_BUILTIN(F_BufferCreateFromVertexBufferExt);
TESSARO_BUILTIN(F_BufferCopyFromVertexBuffer);
