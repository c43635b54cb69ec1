// User-built 2D primitives: vertices gathered between begin and end in a
// fixed array, then copied into the vertex batch.
#include <cstring>

#include "Files/Code/Error.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_VertexBatch.h"

namespace {

// Gathers one primitive at a time in a static buffer and hands it to the vertex batch. Begin
// empties the buffer and resolves the texture, the vertex calls append through one shared
// function, and the end copies out the whole primitives. The end leaves the buffer as it was, so
// the vertices last until the next begin.
struct Primitive {
  int32_t kind = 0;
  int32_t count = 0;
  int32_t textureId = -1;             // a slot, or -1
  const TPageEntry* entry = nullptr;  // when begun with a page entry
  float textureWidth = 0, textureHeight = 0;
  GR_Vertex24 vertices[DRAW_PRIMITIVE_MAX_VERTICES];
} s_prim;

void Add(float x, float y, float u, float v, uint32_t colour, bool mapped) {
  // Vertices beyond the 1001st are dropped without a report.
  if (s_prim.count >= DRAW_PRIMITIVE_MAX_VERTICES) return;
  if (mapped && s_prim.entry) {
    const TPageEntry* e = s_prim.entry;
    // Coordinates 0..1 span the entry's cropped area on its page: cropWidth 64, x 128 and a page
    // 512 wide turn u = 0.5 into (32 + 128) / 512 = 0.3125.
    u = (static_cast<float>(e->cropWidth) * u + static_cast<float>(e->x)) / s_prim.textureWidth;
    v = (static_cast<float>(e->cropHeight) * v + static_cast<float>(e->y)) / s_prim.textureHeight;
  }
  s_prim.vertices[s_prim.count++] = {u, v, colour, x, y, g_GRView.depth2D};
}

uint32_t GivenColour(int32_t colour, float alpha) {
  return Colour_MakeARGB(static_cast<uint32_t>(colour), Colour_UnitToByte(alpha));
}

}  // namespace

void Draw_PrimitiveBegin(int32_t kind, intptr_t texture) {
  s_prim.kind = kind;
  s_prim.count = 0;
  s_prim.textureId = -1;
  s_prim.entry = nullptr;
  if (texture == -1) return;
  // A number in the slot range is never tried as a page-entry handle; an unused slot goes on to
  // the error report.
  if (texture >= 0 && texture < GR_Texture_Count()) {
    if (GR_Texture_Exists(static_cast<int>(texture))) {
      s_prim.textureId = static_cast<int32_t>(texture);
      return;
    }
  } else if (const TPageEntry* e = TexturePage_EntryFromHandle(texture)) {
    s_prim.textureId = e->tp;
    // Without a positive size the entry stays null, which keeps Add from dividing by zero and
    // passes u and v through unscaled.
    if (const GR_Texture* slot = GR_Texture_GetEntry(e->tp); slot && slot->width > 0 && slot->height > 0) {
      s_prim.entry = e;
      s_prim.textureWidth = static_cast<float>(slot->width);
      s_prim.textureHeight = static_cast<float>(slot->height);
    }
    return;
  }
  Error_Report("Illegal texture supplied.");
}

void Draw_Vertex(float x, float y) { Add(x, y, 0, 0, g_DrawState.colour, false); }

void Draw_VertexColour(float x, float y, int32_t colour, float alpha) {
  Add(x, y, 0, 0, GivenColour(colour, alpha), false);
}

void Draw_VertexTexture(float x, float y, float u, float v) { Add(x, y, u, v, g_DrawState.colour, true); }

void Draw_VertexTextureColour(float x, float y, float u, float v, int32_t colour, float alpha) {
  Add(x, y, u, v, GivenColour(colour, alpha), true);
}

void Draw_PrimitiveEnd() {
  const int n = s_prim.count;
  const int send = GR_WholePrimitiveVertices(s_prim.kind, n);
  if (send < 1) return;
  // The stride 24 must match GR_Vertex24, since the vertices are copied as raw bytes.
  void* out = GR_AllocVerts(s_prim.kind, GR_Texture_Get(s_prim.textureId), 24, send);
  if (out) std::memcpy(out, s_prim.vertices, sizeof(GR_Vertex24) * static_cast<size_t>(send));
}

int32_t Draw_PrimitiveVertexCount() { return s_prim.count; }
