// The 3D primitive builder: a fixed array, submitted in pieces that join.
#include "Files/Graphics_API/GR_PrimitiveBuilder.h"

#include <cstring>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Graphics_API/GraphicsRecorder.h"

namespace {

// The single builder behind all GR_Prim_ calls, so only one primitive can be under construction at
// a time. GR_Prim_Begin resets it, while GR_Prim_End leaves the count and vertices in place.
struct Builder {
  GR_Vertex36 vertices[GR_PRIM_MAX_VERTICES];
  int32_t count = 0;
  int32_t kind = 0;
  int32_t max = GR_PRIM_MAX_VERTICES;
  int32_t slot = -1;
  const TPageEntry* entry = nullptr;
  float pageWidth = 1, pageHeight = 1;
} s_b;

// The draw colour, marked (bit 0 clear) as taken from the draw state.
inline uint32_t DrawColour() { return g_DrawState.colour & ~1u; }
// A given colour, marked with bit 0 set.
inline uint32_t GivenColour(int32_t colour, float alpha) {
  // The mark costs the lowest colour bit: 0x10 and 0x11 come out the same.
  return Colour_MakeARGB(static_cast<uint32_t>(colour) | 1u, Colour_UnitToByte(alpha));
}

// Turns coordinates within a page entry into coordinates of its whole page; without an entry they
// pass unchanged. With cropWidth 64, x 128 and a page 256 wide, u = 0.5 becomes (32 + 128) / 256 =
// 0.625.
inline void MapTexture(float* u, float* v) {
  if (const TPageEntry* e = s_b.entry) {
    *u = (static_cast<float>(e->cropWidth) * *u + static_cast<float>(e->x)) / s_b.pageWidth;
    *v = (static_cast<float>(e->cropHeight) * *v + static_cast<float>(e->y)) / s_b.pageHeight;
  }
}

inline void Add(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
  // Flushing before the write frees room and puts the joining vertices ahead of the new one.
  if (s_b.count >= s_b.max) GR_Prim_FlushFull();
  s_b.vertices[s_b.count++] = {x, y, z, nx, ny, nz, colour, u, v};
}

inline void AddMapped(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
  MapTexture(&u, &v);
  Add(x, y, z, nx, ny, nz, colour, u, v);
}

}  // namespace

void GR_Prim_Begin(int32_t kind, intptr_t texture) {
  s_b.count = 0;
  s_b.kind = kind;
  // GR_Prim_FlushFull carries nothing over for a list, so its limit has to fall on a whole
  // triangle or the leftover vertices would be lost.
  s_b.max = kind == PR_TRIANGLELIST ? GR_PRIM_MAX_VERTICES - 1 : GR_PRIM_MAX_VERTICES;
  s_b.slot = -1;
  s_b.entry = nullptr;
  if (texture == -1) return;
  // Plain texture indices are tried before page entry handles, and their coordinates are used
  // unmapped.
  if (texture >= 0 && texture < GR_Texture_Count() && GR_Texture_Exists(static_cast<int>(texture))) {
    s_b.slot = static_cast<int32_t>(texture);
    return;
  }
  const TPageEntry* e = TexturePage_EntryFromHandle(texture);
  if (!e) return;
  s_b.slot = e->tp;
  const GR_D3DTexture* page = GR_Texture_Get(e->tp);
  // MapTexture divides by the page size, so the entry is set only when both sides are above 0.
  if (page && page->width > 0 && page->height > 0) {
    s_b.entry = e;
    s_b.pageWidth = static_cast<float>(page->width);
    s_b.pageHeight = static_cast<float>(page->height);
  }
}

void GR_Prim_Vertex(float x, float y, float z) { Add(x, y, z, 0, 0, 0, DrawColour(), 0, 0); }

void GR_Prim_VertexColour(float x, float y, float z, int32_t colour, float alpha) {
  Add(x, y, z, 0, 0, 0, GivenColour(colour, alpha), 0, 0);
}

void GR_Prim_VertexTexture(float x, float y, float z, float u, float v) {
  AddMapped(x, y, z, 0, 0, 0, DrawColour(), u, v);
}

void GR_Prim_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha) {
  AddMapped(x, y, z, 0, 0, 0, GivenColour(colour, alpha), u, v);
}

void GR_Prim_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
  Add(x, y, z, nx, ny, nz, DrawColour(), 0, 0);
}

void GR_Prim_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, float alpha) {
  Add(x, y, z, nx, ny, nz, GivenColour(colour, alpha), 0, 0);
}

void GR_Prim_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  AddMapped(x, y, z, nx, ny, nz, DrawColour(), u, v);
}

void GR_Prim_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                       int32_t colour, float alpha) {
  AddMapped(x, y, z, nx, ny, nz, GivenColour(colour, alpha), u, v);
}

void GR_Prim_PutVertex(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
  // Checks the array size rather than the builder's limit and never flushes: further vertices are
  // dropped. Colour and coordinates are stored exactly as given.
  if (s_b.count >= GR_PRIM_MAX_VERTICES) return;
  s_b.vertices[s_b.count++] = {x, y, z, nx, ny, nz, colour, u, v};
}

void GR_Prim_End() {
  const int n = s_b.count;
  // Vertices that do not complete a primitive are left out, and nothing is sent when none is
  // complete.
  const int send = GR_WholePrimitiveVertices(s_b.kind, n);
  if (send < 1) return;
  if (g_ActiveRecorder) {
    // The recorder receives the kind and vertices but not the texture slot.
    g_ActiveRecorder->AddVertices(s_b.kind, send, s_b.vertices);
    return;
  }
  // The stride of 36 is the size of GR_Vertex36: eight floats and a colour word of 4 bytes each.
  // When no room is given, this piece is not drawn.
  void* out = GR_AllocVerts(s_b.kind, GR_Texture_Get(s_b.slot), 36, send);
  if (out) std::memcpy(out, s_b.vertices, sizeof(GR_Vertex36) * static_cast<size_t>(send));
}

void GR_Prim_FlushFull() {
  const int n = s_b.count;
  // Copies of the vertices the next piece needs to join on, at most three for a strip with an odd
  // count.
  GR_Vertex36 keep[3];
  int kept = 0;
  if (n > 0) {
    switch (s_b.kind) {
      case PR_LINESTRIP:
        keep[kept++] = s_b.vertices[n - 1];
        break;
      case PR_TRIANGLEFAN:
        // Every triangle of a fan shares the first vertex, so it is carried over with the last
        // one.
        keep[kept++] = s_b.vertices[0];
        keep[kept++] = s_b.vertices[n - 1];
        break;
      case PR_TRIANGLESTRIP:
        if (n >= 2) {
          // After an odd count the next triangle winds the other way: a
          // repeated vertex keeps the winding of those that follow.
          if (n % 2) keep[kept++] = s_b.vertices[n - 2];
          // With five vertices v0 to v4, the next piece starts v3, v3, v4. Its first triangle is
          // empty, and v3, v4, v5 comes second, with the winding it would have had in one strip.
          keep[kept++] = s_b.vertices[n - 2];
          keep[kept++] = s_b.vertices[n - 1];
        }
        break;
      default:
        break;
    }
  }
  // Must run while the count is still full, since it decides how many vertices are sent.
  GR_Prim_End();
  s_b.count = 0;
  for (int i = 0; i < kept; ++i) s_b.vertices[s_b.count++] = keep[i];
}

int32_t GR_Prim_Count() { return s_b.count; }
