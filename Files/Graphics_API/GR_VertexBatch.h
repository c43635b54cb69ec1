// The vertex batch every 2D draw and immediate 3D primitive goes through:
// reservations of n vertices of one primitive kind, texture and format are
// merged into one draw; a flush copies them into a ring of dynamic vertex
// buffers and draws them with the built-in shaders (or the current user
// shader). Also the built-in shaders and input layouts, the clear and the
// per-frame draw statistics. Main thread only.
#pragma once

#include <cstdint>

#include "Linux/GPU/GPUDevice.h"

struct GR_D3DTexture;  // a device texture (owned by the texture code)
struct VertexFormat;

enum GR_PrimitiveKind : int {
  PR_POINTLIST = 1, PR_LINELIST = 2, PR_LINESTRIP = 3, PR_TRIANGLELIST = 4, PR_TRIANGLESTRIP = 5,
  PR_TRIANGLEFAN = 6,
};

// How many of n gathered vertices of a primitive kind form whole primitives
// (0 for an unknown kind). Only those go to the batch: a list's leftover
// vertices would shift every line or triangle merged after them.
inline int GR_WholePrimitiveVertices(int kind, int n) {
  switch (kind) {
    case PR_POINTLIST: return n;
    case PR_LINELIST: return n / 2 * 2;
    case PR_LINESTRIP: return n >= 2 ? n : 0;
    case PR_TRIANGLELIST: return n / 3 * 3;
    case PR_TRIANGLESTRIP:
    case PR_TRIANGLEFAN: return n >= 3 ? n : 0;
    default: return 0;
  }
}

// The three built-in vertex layouts.
struct GR_Vertex16 {  // untextured
  float x, y, z;
  uint32_t colour;
};
struct GR_Vertex24 {  // textured 2D
  float u, v;
  uint32_t colour;
  float x, y, z;
};
struct GR_Vertex36 {  // 3D
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(GR_Vertex16) == 16 && sizeof(GR_Vertex24) == 24 && sizeof(GR_Vertex36) == 36);

// The most vertices one reservation should ask for (callers split larger
// draws into reservations of this size, which merge again in the batch).
constexpr int GR_MAX_BATCH_VERTS = 16384;
// The most quads one batch merges before it is drawn: a batch of one state
// is one device draw up to this size.
constexpr int GR_MAX_BATCH_QUADS = 1 << 17;
constexpr int GR_MAX_MERGED_VERTS = GR_MAX_BATCH_QUADS * 6;
// The most bytes a vertex buffer submit hands the batch at once.
constexpr uint32_t GR_DYNVB_MIN_SIZE = 0x90000;
// The size of a new ring buffer: enough for the few batches of most frames
// (the ring grows by another buffer when a frame needs more, and a batch
// larger than this gets a buffer of its own size).
constexpr uint32_t GR_DYNVB_RING_SIZE = 0x24000;  // whole vertices of 16, 24 and 36 bytes

// One device vertex buffer: a ring buffer of the batch (dynamic), or a frozen
// buffer filled with GR_DynVB_Update (default usage).
struct GR_DynVB {
  GR_DynVB* next;
  uint32_t flags;  // 2: dynamic
  GPUBuffer* buffer;
  int32_t format;
  int32_t stride;
  uint32_t used;
  uint32_t size;
  uint64_t lastUsedFrame;
};
constexpr uint32_t GR_DYNVB_DYNAMIC = 2;

struct GR_BatchState {
  int32_t kind = -1;
  GR_D3DTexture* texture = nullptr;
  int32_t format = 0;
  int32_t stride = 0;
  bool noMerge = false;
  int32_t count = 0;
  uint8_t* staging = nullptr;
  uint32_t stagingBytes = 0;
  int32_t stagingVerts = 0;
  GR_DynVB* ringHead = nullptr;
  GR_DynVB* ringCurrent = nullptr;
  int32_t ringCount = 0;
  uint64_t frame = 1;
};
extern GR_BatchState g_GRBatch;

// Per-frame statistics (the debug overlay resets them).
extern int32_t g_GRDrawCalls;
extern int32_t g_GRTextureBinds;

// Reservation and flush.
void* GR_AllocVerts(int prim, GR_D3DTexture* texture, int format, int n);
void GR_ReturnVerts(int n);
inline int GR_GetMaxBatchVerts() { return GR_MAX_BATCH_VERTS; }
inline uint32_t GR_GetDynVBMinSize() { return GR_DYNVB_MIN_SIZE; }
void GR_FlushBatch();
void GR_EndFrameStats();
// Stride of a format value (a user id through its record; unknown: reported, 1).
int GR_FormatStride(int format);

// Device draws.
void GR_DrawPrimitive(int prim, int count, uint32_t byteOffset, int format, GPUBuffer* buffer);
void GR_DrawVertexBuffer(int prim, int count, uint32_t byteOffset, int format, GR_D3DTexture* texture, GR_DynVB* vb);
// A triangle list of quads stored as four vertices each (the first three of a
// quad's six and its fifth), drawn through the shared quad index list as the
// triangles {0, 1, 2} and {2, 3, 0} of each: the same triangles, in the same
// order, as the six-vertex list. Built-in shaders only. The list starts short
// with 16-bit indices and is made longer when a batch needs it, with 32-bit
// indices past GR_MAX_INDEXED_QUADS quads; false when there is no list or it
// cannot be made long enough (nothing drawn).
constexpr int GR_MAX_INDEXED_QUADS = 16384;
bool GR_DrawQuadsIndexed(int quads, uint32_t byteOffset, int format, GPUBuffer* buffer);
bool GR_HasQuadIndices();

// Ring and frozen buffers.
void GR_DynVB_Reset(GR_DynVB* vb);
void GR_DynVB_Create(GR_DynVB* vb, int format, int vertexCount, uint32_t flags);
void GR_DynVB_Update(GR_DynVB* vb, const void* data, uint32_t bytes);
void GR_DynVB_Release(GR_DynVB* vb);
void GR_DynVB_ReleaseAll();
// Releases and frees the ring buffers only (part of GR_DynVB_ReleaseAll).
void GR_VertexBatch_ReleaseRing();
inline bool GR_FormatHasPositionColour(int usageMask) { return (usageMask & 6) == 6; }
inline bool GR_PrimIsNotFan(int prim) { return prim != PR_TRIANGLEFAN; }

// Built-in layouts and the quad index list; the built-in shader stages are
// compiled by the first draw that uses each.
void GR_CreateBuiltinShaders();
// One input-layout cache: per format id, the layout made for one shader.
struct GR_InputLayoutCache {
  struct Entry {
    int32_t format;
    GPUInputLayout* layout;
  };
  int32_t last = -1;
  Entry* entries = nullptr;
  int32_t count = 0;
};
struct GR_ShaderInput {
  int32_t usage;
  uint32_t semanticIndex;
};
// vsBlob is the vertex stage the layout feeds (its GLSL source here).
GPUInputLayout* GR_CreateInputLayout(int format, GR_InputLayoutCache* cache, const GR_ShaderInput* inputs,
                                     int inputCount, const void* vsBlob, uint32_t vsBlobSize);
void GR_InputLayoutCache_Release(GR_InputLayoutCache* cache);

// Clear: flags 1 colour, 2 depth and stencil (4 stencil, no effect of its own).
void GR_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);

// Shutdown: releases the ring and frees the staging array.
void GR_VertexBatch_Shutdown();
