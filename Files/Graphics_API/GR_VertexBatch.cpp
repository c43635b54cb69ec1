// Reservation, flush and the ring of dynamic vertex buffers.
#include "Files/Graphics_API/GR_VertexBatch.h"

#include <cstring>

#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_Shader.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

GR_BatchState g_GRBatch;
int32_t g_GRDrawCalls = 0;
int32_t g_GRTextureBinds = 0;

namespace {

// The first staging array: small batches merge from the first frame on.
constexpr uint64_t kFirstStagingBytes = 65536;
// The largest staging array the batch grows to (callers split draws far below).
constexpr uint64_t kMaxStagingBytes = uint64_t{1} << 26;

uint32_t RoundUpPow2(uint64_t v) {
  uint64_t p = 1;
  while (p < v) p <<= 1;
  return static_cast<uint32_t>(p);
}

// The ring buffer the next B bytes go into (null when none could be made).
GR_DynVB* ChooseRingBuffer(uint32_t bytes, int stride) {
  GR_BatchState& b = g_GRBatch;
  if (GR_DynVB* cur = b.ringCurrent) {
    const uint64_t rounded = (static_cast<uint64_t>(cur->used) + stride - 1) / stride * stride;
    if (rounded + bytes <= cur->size) {
      cur->used = static_cast<uint32_t>(rounded);
      return cur;
    }
  }
  if (b.ringHead) {
    GR_DynVB* start = b.ringCurrent ? b.ringCurrent->next : b.ringHead;
    if (!start) start = b.ringHead;
    GR_DynVB* vb = start;
    for (int i = 0; i < b.ringCount && vb; ++i) {
      if (vb->size >= bytes && vb->lastUsedFrame < b.frame) {
        vb->used = 0;
        b.ringCurrent = vb;
        return vb;
      }
      vb = vb->next ? vb->next : b.ringHead;
    }
  }
  auto* vb = static_cast<GR_DynVB*>(MEM_ALLOC_CLEAR(sizeof(GR_DynVB)));
  GR_DynVB_Reset(vb);
  const uint32_t want = bytes > GR_DYNVB_RING_SIZE ? bytes : GR_DYNVB_RING_SIZE;
  GR_DynVB_Create(vb, b.format, static_cast<int>(want / static_cast<uint32_t>(stride)), GR_DYNVB_DYNAMIC);
  if (!b.ringHead) {
    b.ringHead = vb;
  } else {
    GR_DynVB* last = b.ringHead;
    while (last->next) last = last->next;
    last->next = vb;
  }
  ++b.ringCount;
  b.ringCurrent = vb;
  return vb;
}

// The number of vertices a primitive of this kind needs before it draws anything.
int MinimumVertices(int kind) {
  switch (kind) {
    case PR_LINESTRIP: return 2;
    case PR_TRIANGLESTRIP:
    case PR_TRIANGLEFAN: return 3;
    default: return 1;
  }
}

// Whether each six vertices of a triangle list of S-byte vertices are a quad:
// the fourth the same bytes as the third and the sixth as the first.
template <size_t S>
bool AllQuads(const uint8_t* v, int quads) {
  for (int q = 0; q < quads; ++q, v += 6 * S)
    if (std::memcmp(v + 3 * S, v + 2 * S, S) != 0 || std::memcmp(v + 5 * S, v, S) != 0) return false;
  return true;
}

// The four vertices kept of each quad: the first three and the fifth.
template <size_t S>
void CopyQuads(uint8_t* dst, const uint8_t* v, int quads) {
  for (int q = 0; q < quads; ++q, v += 6 * S, dst += 4 * S) {
    std::memcpy(dst, v, 3 * S);
    std::memcpy(dst + 3 * S, v + 4 * S, S);
  }
}

// The number of quads the batch is made of when it can go to the device as
// four vertices a quad (a list of the built-in 2D layouts, drawn with the
// built-in shaders, every six vertices a quad), else 0.
int BatchQuads(const GR_BatchState& b) {
  if (b.kind != PR_TRIANGLELIST || b.format != b.stride || (b.stride != 24 && b.stride != 16)) return 0;
  if (b.count < 6 || b.count % 6 != 0 || b.count / 6 > GR_MAX_BATCH_QUADS) return 0;
  if (Shader_Current() || !GR_HasQuadIndices()) return 0;
  const int quads = b.count / 6;
  const bool all = b.stride == 24 ? AllQuads<24>(b.staging, quads) : AllQuads<16>(b.staging, quads);
  return all ? quads : 0;
}

void EmptyBatch() {
  GR_BatchState& b = g_GRBatch;
  b.kind = -1;
  b.noMerge = true;
  b.count = 0;
}

}  // namespace

int GR_FormatStride(int format) {
  if (!(format & VERTEX_FORMAT_USER_BIT)) return format;
  if (const VertexFormat* f = VertexFormat_Get(format)) return f->stride;
  g_ReleaseConsole->Output("Invalid vertex format: 0x%x\n", static_cast<unsigned>(format));
  return 1;
}

void* GR_AllocVerts(int prim, GR_D3DTexture* texture, int format, int n) {
  GR_BatchState& b = g_GRBatch;
  if (n < 0) return nullptr;
  Shader_ApplyIfChanged();
  const int old = b.count;
  if (texture == b.texture && prim == b.kind && format == b.format && !GPUState_IsDirty() && !b.noMerge &&
      static_cast<int64_t>(old) + n <= b.stagingVerts) {
    b.count = old + n;
    return b.staging + static_cast<size_t>(old) * static_cast<size_t>(b.stride);
  }
  GR_FlushBatch();
  b.kind = prim;
  b.texture = texture;
  b.format = format;
  b.stride = GR_FormatStride(format);
  if (b.stride <= 0) b.stride = 1;
  b.noMerge = prim == PR_LINESTRIP || prim == PR_TRIANGLESTRIP || prim == PR_TRIANGLEFAN;
  const int64_t sum = static_cast<int64_t>(old) + n;
  // The staging array grows to hold what just overflowed it, so that the same
  // drawing merges into one batch from the next frame on.
  const int64_t keep = (sum > b.stagingVerts && sum <= GR_MAX_MERGED_VERTS) ? old : 0;
  const uint64_t need = static_cast<uint64_t>(keep + n) * static_cast<uint64_t>(b.stride);
  if (need > kMaxStagingBytes) {
    g_ReleaseConsole->Output("Vertex batch: %d vertices of %d bytes are too many for one reservation\n", n, b.stride);
    EmptyBatch();
    return nullptr;
  }
  if (need > b.stagingBytes) {
    const uint32_t capacity = RoundUpPow2(need > kFirstStagingBytes ? need : kFirstStagingBytes);
    b.staging = static_cast<uint8_t*>(MEM_REALLOC(b.staging, capacity));
    b.stagingBytes = capacity;
  }
  b.stagingVerts = static_cast<int32_t>(b.stagingBytes / static_cast<uint32_t>(b.stride));
  void* result = b.staging + static_cast<size_t>(b.count) * static_cast<size_t>(b.stride);
  b.count += n;
  return result;
}

void GR_ReturnVerts(int n) {
  GR_BatchState& b = g_GRBatch;
  if (n <= 0) return;
  b.count = n >= b.count ? 0 : b.count - n;
}

void GR_FlushBatch() {
  GR_BatchState& b = g_GRBatch;
  if (b.kind == -1) {
    GPUState_ApplyDirty();
    return;
  }
  GPUContext* ctx = g_GR.context;
  const int kind = b.kind == PR_TRIANGLEFAN ? PR_TRIANGLELIST : b.kind;
  const int count = b.count;
  if (ctx && count >= MinimumVertices(b.kind)) {
    const int quads = BatchQuads(b);
    const int v = quads ? quads * 4 : b.kind == PR_TRIANGLEFAN ? (count - 2) * 3 : count;
    const uint32_t stride = static_cast<uint32_t>(b.stride);
    const uint32_t bytes = static_cast<uint32_t>(v) * stride;
    GR_DynVB* vb = ChooseRingBuffer(bytes, b.stride);
    const GPUMap mode = vb->used == 0 ? GPUMap::WriteDiscard : GPUMap::WriteNoOverwrite;
    auto* dst = vb->buffer ? static_cast<uint8_t*>(ctx->Map(vb->buffer, mode)) : nullptr;
    if (dst) {
      vb->lastUsedFrame = b.frame;
      dst += vb->used;
      if (quads) {
        if (stride == 24) CopyQuads<24>(dst, b.staging, quads);
        else CopyQuads<16>(dst, b.staging, quads);
      } else if (b.kind == PR_TRIANGLEFAN) {
        const uint8_t* src = b.staging;
        for (int i = 1; i + 1 < count; ++i) {
          std::memcpy(dst, src, stride);
          std::memcpy(dst + stride, src + static_cast<size_t>(i) * stride, 2 * stride);
          dst += 3 * stride;
        }
      } else {
        std::memcpy(dst, b.staging, bytes);
      }
      ctx->Unmap(vb->buffer, vb->used, bytes);
      if (const int stage = Shader_BaseTextureStage(); stage >= 0) GR_SetTexture(stage, b.texture);
      if (quads) GR_DrawQuadsIndexed(quads, vb->used, b.format, vb->buffer);
      else GR_DrawPrimitive(kind, v, vb->used, b.format, vb->buffer);
      vb->used += bytes;
      ++g_GRDrawCalls;
    }
  }
  EmptyBatch();
  GPUState_ApplyDirty();
}

void GR_EndFrameStats() {
  ++g_GRBatch.frame;
  g_GRBatch.kind = -1;
  g_GRBatch.count = 0;
}

// ---------------------------------------------------------------------------
void GR_DynVB_Reset(GR_DynVB* vb) { std::memset(vb, 0, sizeof(*vb)); }

void GR_DynVB_Create(GR_DynVB* vb, int format, int vertexCount, uint32_t flags) {
  vb->format = format;
  vb->stride = GR_FormatStride(format);
  vb->flags = flags;
  vb->size = vertexCount > 0 ? static_cast<uint32_t>(vertexCount) * static_cast<uint32_t>(vb->stride) : 0;
  vb->buffer = nullptr;
  if (!g_GR.device) return;
  GPUBufferDesc d;
  d.byteWidth = vb->size;
  d.bindFlags = GPU_BIND_VERTEX_BUFFER;
  d.usage = (flags & GR_DYNVB_DYNAMIC) ? GPUUsage::Dynamic : GPUUsage::Default;
  GR_CHECK(g_GR.device->CreateBuffer(d, nullptr, &vb->buffer), "GR_D3D_Device->CreateBuffer");
}

void GR_DynVB_Update(GR_DynVB* vb, const void* data, uint32_t bytes) {
  if (!vb->buffer || !g_GR.context || !data) return;
  g_GR.context->UpdateBufferRange(vb->buffer, 0, bytes < vb->size ? bytes : vb->size, data);
}

void GR_DynVB_Release(GR_DynVB* vb) {
  if (vb->buffer) vb->buffer->Release();
  vb->buffer = nullptr;
}

void GR_VertexBatch_ReleaseRing() {
  GR_BatchState& b = g_GRBatch;
  GR_DynVB* vb = b.ringHead;
  while (vb) {
    GR_DynVB* next = vb->next;
    GR_DynVB_Release(vb);
    MEM_FREE(vb);
    vb = next;
  }
  b.ringHead = b.ringCurrent = nullptr;
  b.ringCount = 0;
}

void GR_VertexBatch_Shutdown() {
  GR_DynVB_ReleaseAll();
  GR_BatchState& b = g_GRBatch;
  if (b.staging) MEM_FREE(b.staging);
  b.staging = nullptr;
  b.stagingBytes = 0;
  b.stagingVerts = 0;
  b.kind = -1;
  b.count = 0;
  b.texture = nullptr;
}


