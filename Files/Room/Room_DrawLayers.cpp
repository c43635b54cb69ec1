// The content of a room through one view: layers element by element, or a
// legacy room's backgrounds, tiles and instances by depth, and the tilemap
// cell drawing the tile built-ins share.
#include <algorithm>
#include <cmath>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Draw_Sprites.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_Shader.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Object/Object.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

// The low 19 bits of a cell word pick the tile. The word has to be cut down with this before it
// reaches Tileset_ShownTile, or an orientation bit would turn into a huge tile index.
constexpr uint32_t TILE_INDEX_MASK = 0x7FFFF;
// Two paths read these bits, Tilemap_CellTexCoords by swapping texture corners and DrawCellGeneral
// by scale and angle; both must give the same picture.
constexpr uint32_t TILE_MIRROR = 1u << 28, TILE_FLIP = 1u << 29, TILE_ROTATE = 1u << 30;
// Particle depths at or below this end the legacy walk.
constexpr float PARTICLE_DEPTH_END = -100000000.0f;
// Keeps legacy content in front of the backgrounds, which Room_DrawLegacy puts at 12000. Only the
// drawn depth is capped; the order is still decided by the real depths.
constexpr float LEGACY_DEPTH_CAP = 11000.0f;

// A bit cleared here is cleared for every tile drawn below: without bit 28, for example, no cell
// is mirrored, whatever its own word says.
uint32_t s_globalTileMask = 0x7FFFFFFFu;

// Room_DrawInstance does not test visibility itself, so the layer walk and the legacy walks ask
// this first.
bool Drawable(const CInstance* i) { return (i->m_instFlags & INSTANCE_FLAG_VISIBLE) != 0 && i->IsLive(); }

// True when the rectangle from (x, y) of size (w * xs, h * ys) meets the area.
bool Meets(const VisibleArea& a, float x, float y, float w, float h) {
  // A negative scale makes w or h negative, so the edges are sorted first: x = 100 with w = -32
  // spans 68 to 100. Touching edges count as meeting.
  const float x0 = std::min(x, x + w), x1 = std::max(x, x + w);
  const float y0 = std::min(y, y + h), y1 = std::max(y, y + h);
  return static_cast<float>(a.right) >= x0 && static_cast<float>(a.bottom) >= y0 && x1 >= static_cast<float>(a.left) &&
         y1 >= static_cast<float>(a.top);
}

// Fills the whole render target with a colour: one strip over clip space
// with identity matrices and no culling (textured with the white texture
// while a shader is set, since shaders expect texture coordinates).
void FillTarget(uint32_t colour) {
  Matrix view, projection, world;
  GR_GetMatrix(GR_MATRIX_VIEW, &view);
  GR_GetMatrix(GR_MATRIX_PROJECTION, &projection);
  GR_GetMatrix(GR_MATRIX_WORLD, &world);
  const Matrix identity = MATRIX_IDENTITY;
  GR_SetMatrices(&identity, &identity, &identity);
  GPUState_Push();
  GPUState_SetRenderState(GPURS_CULLMODE, 0);
  // In strip order these corners span clip space from -1 to 1 on both axes; (corner + 1) / 2 turns
  // them into texture coordinates from 0 to 1.
  static constexpr float kCorner[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  GR_D3DTexture* white = g_GR.defaultTexture >= 0 ? GR_Texture_Get(g_GR.defaultTexture) : nullptr;
  if (Shader_Requested() && white) {
    if (auto* v = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLESTRIP, white, 24, 4)))
      for (int i = 0; i < 4; ++i)
        v[i] = {(kCorner[i][0] + 1) / 2, (kCorner[i][1] + 1) / 2, colour, kCorner[i][0], kCorner[i][1], 1.0f};
  } else if (auto* v = static_cast<GR_Vertex16*>(GR_AllocVerts(PR_TRIANGLESTRIP, nullptr, 16, 4))) {
    for (int i = 0; i < 4; ++i) v[i] = {kCorner[i][0], kCorner[i][1], 1.0f, colour};
  }
  // The strip must go out while the identity matrices and the disabled culling still hold, so the
  // flush comes before both are put back.
  GR_FlushBatch();
  GR_SetMatrices(&world, &view, &projection);
  GPUState_Pop();
}

// Draws a background element as a tiled sprite starting at the layer's offset, or as a plain
// colour over the whole target when its sprite index gives no sprite.
void DrawBackgroundElement(const VisibleArea& a, CLayer* layer, CLayerBackgroundElement* e) {
  LayerBackground* b = e->m_background;
  if (!b || !b->visible) return;
  CSprite* s = Sprite_Data(b->spriteIndex);
  if (!s) {
    // The top byte of the blend is dropped and the element's alpha takes its place. Neither the
    // visible area nor the layer offset limits this fill.
    FillTarget(Colour_WithAlpha(b->blend & 0xFFFFFFu, b->alpha));
    return;
  }
  float xs = b->xscale, ys = b->yscale;
  // Stretching replaces the element's own scale: a 320 pixel wide sprite in a 1280 pixel wide room
  // gets xs = 4. The size checks keep the divisions away from zero.
  if (b->stretch && g_RunRoom && s->m_width > 0 && s->m_height > 0) {
    xs = static_cast<float>(g_RunRoom->m_width) / static_cast<float>(s->m_width);
    ys = static_cast<float>(g_RunRoom->m_height) / static_cast<float>(s->m_height);
  }
  // The origin is zeroed so the tiling starts exactly at the layer offset. The sprite is shared
  // with other draws, so the saved origin must be restored after the call; do not add a return in
  // between.
  const int32_t ox = s->m_xOrigin, oy = s->m_yOrigin;
  s->m_xOrigin = s->m_yOrigin = 0;
  s->DrawTiled(static_cast<int32_t>(b->imageIndex), layer->m_xOffset, layer->m_yOffset, xs, ys, b->tiledX, b->tiledY,
               static_cast<float>(a.left), static_cast<float>(a.top), static_cast<float>(a.right - a.left),
               static_cast<float>(a.bottom - a.top), b->blend & 0xFFFFFFu, b->alpha);
  s->m_xOrigin = ox;
  s->m_yOrigin = oy;
}

// Serves both the old tilemap blocks and the single tile elements. The source rectangle is w by h
// pixels of the sprite's first image, and the scales apply only to the drawn size.
void DrawTileElement(const VisibleArea& a, CLayer* layer, float x, float y, int32_t sprite, int32_t left, int32_t top,
                     int32_t w, int32_t h, float xs, float ys, uint32_t blend, float alpha) {
  CSprite* s = Sprite_Data(sprite);
  if (!s) return;
  if (!Meets(a, x, y, static_cast<float>(w) * xs, static_cast<float>(h) * ys)) return;
  s->DrawPart(0, static_cast<float>(left), static_cast<float>(top), static_cast<float>(w), static_cast<float>(h),
              layer->m_xOffset + x, layer->m_yOffset + y, xs, ys, blend & 0xFFFFFFu, alpha);
}

// One cell of a trimmed tile set at (x, y) through the general quad, which
// takes the source in the full image's pixels and handles the packing.
void DrawCellGeneral(CBackground* ts, uint32_t word, int32_t tile, float x, float y) {
  if (ts->m_tileColumns <= 0) return;
  // Each tile has a border on both sides, so the step is the tile plus two borders. With 16 pixel
  // tiles, a border of 2 and 8 columns, tile 10 is in column 2, row 1: left = 2 * 20 + 2 = 42, top
  // = 1 * 20 + 2 = 22.
  const float step_x = static_cast<float>(2 * ts->m_borderX + ts->m_tileWidth);
  const float step_y = static_cast<float>(2 * ts->m_borderY + ts->m_tileHeight);
  const float left = static_cast<float>(tile % ts->m_tileColumns) * step_x + static_cast<float>(ts->m_borderX);
  const float top = static_cast<float>(tile / ts->m_tileColumns) * step_y + static_cast<float>(ts->m_borderY);
  const float mirror = (word & TILE_MIRROR) ? 1.0f : 0.0f, flip = (word & TILE_FLIP) ? 1.0f : 0.0f;
  const bool rotate = (word & TILE_ROTATE) != 0;
  const float tw = static_cast<float>(ts->m_tileWidth), th = static_cast<float>(ts->m_tileHeight);
  // A mirrored or flipped quad is drawn with scale -1 and extends left or up from its anchor, so
  // the anchor moves to the far edge to keep the cell in place.
  float px = x + tw * mirror, py = y + th * flip;
  // After the quarter turn the tile's width runs down and its height runs left, so the anchor is
  // the top-right corner: a 16 x 16 cell at (100, 50) is anchored at (116, 50). Mirroring now
  // moves the anchor down and flipping moves it left.
  if (rotate) {
    px = x + th * (1 - flip);
    py = y + tw * mirror;
  }
  ts->DrawGeneral(left, top, tw, th, px, py, 1 - 2 * mirror, 1 - 2 * flip, rotate ? -90.0f : 0.0f, 0xFFFFFF, 0xFFFFFF,
                  0xFFFFFF, 0xFFFFFF, 1.0f);
}

// Six vertices of a cell with its top-left at (x, y).
inline void WriteCell(GR_Vertex24* v, const TileCornerUV& uv, float x, float y, float w, float h, float z) {
  // Two triangles share the diagonal from top-left to bottom-right, hence the repeated corners 2
  // and 0. The corner order is that of TileCornerUV, and a rotated cell still covers w by h.
  const float x1 = x + w, y1 = y + h;
  constexpr uint32_t white = 0xFFFFFFFFu;
  v[0] = {uv.u[0], uv.v[0], white, x, y, z};
  v[1] = {uv.u[1], uv.v[1], white, x1, y, z};
  v[2] = {uv.u[2], uv.v[2], white, x1, y1, z};
  v[3] = {uv.u[2], uv.v[2], white, x1, y1, z};
  v[4] = {uv.u[3], uv.v[3], white, x, y1, z};
  v[5] = {uv.u[0], uv.v[0], white, x, y, z};
}

// The order of the legacy merge, over any three sequences each walked from
// the largest depth down. Ops gives: HasInstance / InstanceDepth /
// DrawInstance (which moves on) and the same for tiles (undrawable ones
// skipped by Has...), ParticleMax / ParticleNextBelow / DrawParticles, and
// SetDepth.
template <class Ops>
void LegacyMerge(Ops& o) {
  // p is the depth of the next particle group, and a value at or below PARTICLE_DEPTH_END means
  // none is left. Each pass draws from one sequence and moves it on; an Ops whose draw call did
  // not advance would loop forever.
  float p = o.ParticleMax();
  for (;;) {
    const bool hasI = o.HasInstance(), hasT = o.HasTile(), hasP = p > PARTICLE_DEPTH_END;
    if (!hasI && !hasT && !hasP) break;
    // The 0 for an exhausted sequence is only a filler; the has-flags are tested before any
    // comparison that would use it.
    const float iDepth = hasI ? o.InstanceDepth() : 0, tDepth = hasT ? o.TileDepth() : 0;
    // The strict test against instances and the loose one against tiles settle ties: at an equal
    // depth the instance fails p > iDepth and goes first, then the particles, then the tile.
    if (hasP && (!hasI || p > iDepth) && (!hasT || p >= tDepth)) {
      // Depths 20000 and 15000 are both drawn at 11000 but still in that order. The particle calls
      // below get the uncapped p, since they look systems up by their real depth.
      o.SetDepth(std::min(p, LEGACY_DEPTH_CAP));
      o.DrawParticles(p);
      p = o.ParticleNextBelow(p);
    } else if (hasI && (!hasT || iDepth >= tDepth)) {
      o.SetDepth(std::min(iDepth, LEGACY_DEPTH_CAP));
      o.DrawInstance();
    } else {
      o.SetDepth(std::min(tDepth, LEGACY_DEPTH_CAP));
      o.DrawTile();
    }
  }
}

// The room's own sequences: the sorted tiles, the active instances from the
// tail of the list and the particle systems' depths.
struct RoomLegacyOps {
  const VisibleArea& area;
  CRoom* room;
  bool withTiles;
  bool depthAlways;  // else the vertex depth is set only in 3D mode
  // Index of the next tile. It only moves forward, so the room's tiles must already be sorted with
  // the largest depth first.
  size_t tile = 0;
  // Must be set to the tail of the active list before the merge; left null, no instance is drawn.
  CInstance* instance = nullptr;

  // Moves the cursor past undrawable instances, so InstanceDepth and DrawInstance may be called
  // only after this has returned true.
  bool HasInstance() {
    while (instance && !Drawable(instance)) instance = instance->m_pPrev;
    return instance != nullptr;
  }
  float InstanceDepth() const { return instance->m_depth; }
  void DrawInstance() {
    // Read before drawing, because the draw event runs script code that may change the instance's
    // place in the list.
    CInstance* prev = instance->m_pPrev;
    Room_DrawInstance(instance);
    instance = prev;
  }
  bool HasTile() {
    if (!withTiles) return false;
    while (tile < room->m_tiles.size() && !room->m_tiles[tile].visible) ++tile;
    return tile < room->m_tiles.size();
  }
  float TileDepth() const { return room->m_tiles[tile].depth; }
  void DrawTile() {
    // The index moves on before anything is tested, so a tile with no background or outside the
    // area still counts as done and the merge goes forward.
    const RoomTile& rt = room->m_tiles[tile++];
    CBackground* bg = Background_Data(rt.background);
    if (bg && Meets(area, rt.x, rt.y, static_cast<float>(rt.width) * rt.xscale,
                    static_cast<float>(rt.height) * rt.yscale))
      bg->DrawPart(static_cast<float>(rt.srcLeft), static_cast<float>(rt.srcTop), static_cast<float>(rt.width),
                   static_cast<float>(rt.height), rt.x, rt.y, rt.xscale, rt.yscale,
                   static_cast<uint32_t>(rt.blend) & 0xFFFFFFu, rt.alpha);
  }
  float ParticleMax() { return ParticleSystem_MaxDepth(); }
  float ParticleNextBelow(float d) { return ParticleSystem_NextDepthBelow(d); }
  void DrawParticles(float d) { ParticleSystem_DrawAtDepth(d); }
  void SetDepth(float d) {
    // When this does nothing, the depth set earlier stays in force and only the drawing order
    // decides what covers what.
    if (depthAlways || GR_Get3DMode()) GR_SetDepth(d);
  }
};

// Given depths, recording what is drawn (the merge order as data).
struct RecordingOps {
  // References to the caller's lists, which must outlive the merge and be sorted deepest first;
  // nothing here sorts them.
  const std::vector<float>& instances;
  const std::vector<float>& particles;
  const std::vector<float>& tiles;
  size_t i = 0, t = 0;
  float depth = 0;
  std::vector<LegacyDrawn> out = {};

  bool HasInstance() const { return i < instances.size(); }
  float InstanceDepth() const { return instances[i]; }
  // Records the depth last given to SetDepth, so the list shows the capped value and not the raw
  // one.
  void DrawInstance() { out.push_back({'i', depth}), ++i; }
  bool HasTile() const { return t < tiles.size(); }
  float TileDepth() const { return tiles[t]; }
  void DrawTile() { out.push_back({'t', depth}), ++t; }
  // The value for no particles lies below PARTICLE_DEPTH_END, which makes the merge treat the
  // sequence as finished.
  float ParticleMax() const { return particles.empty() ? -1000000000.0f : particles[0]; }
  float ParticleNextBelow(float d) const {
    // In a sorted list the first smaller value is the next depth. Equal depths collapse into one
    // group: 100, 100, 50 records two 'p' items, as a single call draws everything at a depth.
    for (float p : particles)
      if (p < d) return p;
    return -1000000000.0f;
  }
  void DrawParticles(float) { out.push_back({'p', depth}); }
  void SetDepth(float d) { depth = d; }
};

// Writes the cells [c0, c1) x [r0, r1) of a map straight into the batch,
// reserving vertices in large chunks and giving back what is left unused.
void TilemapCellsDirect(const TilesetTexCoords& tc, const CBackground* ts, const uint32_t* cells, int32_t stride,
                        uint32_t mask, int32_t frame, float ox, float oy, float z, int32_t c0, int32_t c1, int32_t r0,
                        int32_t r1) {
  if (c1 <= c0 || r1 <= r0) return;
  const float tw = static_cast<float>(ts->m_tileWidth), th = static_cast<float>(ts->m_tileHeight);
  // Widened before multiplying so that the cell count of a very large range does not overflow 32
  // bits.
  const int64_t total = static_cast<int64_t>(c1 - c0) * (r1 - r0);
  // Counted in whole cells of six vertices, so a chunk never ends in the middle of a cell.
  const int64_t chunkMost = GR_GetMaxBatchVerts() / 6;
  int64_t visited = 0;
  GR_Vertex24* v = nullptr;
  int64_t room = 0;
  TileCornerUV uv;
  for (int32_t r = r0; r < r1; ++r) {
    // The stride is the width of the whole map, not of the visible range, so rows are found
    // correctly when c0 is above 0.
    const uint32_t* row = cells + static_cast<size_t>(r) * static_cast<size_t>(stride);
    const float y = oy + static_cast<float>(r * ts->m_tileHeight);
    for (int32_t c = c0; c < c1; ++c) {
      ++visited;
      const uint32_t word = row[c] & mask;
      const int32_t tile = Tileset_ShownTile(ts, static_cast<int32_t>(word & TILE_INDEX_MASK), frame);
      if (tile == 0) continue;
      // Vertices are reserved only when a cell has something to show, so a fully empty range
      // allocates nothing.
      if (room == 0) {
        // visited already includes this cell, hence the + 1. In a range of 50 cells whose first
        // shown tile is the 8th, 50 - 8 + 1 = 43 cells are reserved, or chunkMost if that is
        // smaller.
        const int64_t n = std::min(chunkMost, total - visited + 1);
        v = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, tc.texture, 24, static_cast<int>(n * 6)));
        // Nothing needs giving back here, because a new chunk is asked for only once the previous
        // one is used up.
        if (!v) return;
        room = n;
      }
      Tilemap_CellTexCoords(tc, ts->m_tileColumns, tile, word, &uv);
      WriteCell(v, uv, ox + static_cast<float>(c * ts->m_tileWidth), y, tw, th, z);
      v += 6;
      --room;
    }
  }
  // Empty cells leave part of the last chunk unwritten; unless it is returned, the batch would
  // draw vertices that were never filled in.
  if (room > 0) GR_ReturnVerts(static_cast<int>(room * 6));
}

}  // namespace

uint32_t Tilemap_GetGlobalMask() { return s_globalTileMask; }
void Tilemap_SetGlobalMask(uint32_t mask) { s_globalTileMask = mask; }

// Works from the page entry when the tile set has one, else from its own texture. A true result
// with simple still false sends the callers to DrawCellGeneral instead of the direct writer.
bool Tileset_GetTexCoords(const CBackground* ts, TilesetTexCoords* out) {
  *out = TilesetTexCoords();
  if (!ts || ts->m_tileWidth <= 0 || ts->m_tileHeight <= 0) return false;
  const float tw = static_cast<float>(ts->m_tileWidth), th = static_cast<float>(ts->m_tileHeight);
  const float bx = static_cast<float>(ts->m_borderX), by = static_cast<float>(ts->m_borderY);
  if (const TPageEntry* e = ts->m_entry) {
    const GR_Texture* t = GR_Texture_GetEntry(e->tp);
    if (!t) return false;
    out->texture = t->texture;
    if (e->fullWidth <= 0 || e->fullHeight <= 0) return true;  // nothing to place: not simple
    // The image may be packed at a reduced size: 512 pixels on the page for a full width of 1024
    // gives 0.5, so a 32 pixel tile covers 16 texels.
    out->scaleX = static_cast<float>(e->w) / static_cast<float>(e->fullWidth);
    out->scaleY = static_cast<float>(e->h) / static_cast<float>(e->fullHeight);
    // With an offset or a cropped size, the grid no longer starts at the entry's corner, so one
    // start and step cannot describe it.
    if (e->xOffset != 0 || e->yOffset != 0 || e->cropWidth != e->fullWidth || e->cropHeight != e->fullHeight)
      return true;
    const float iw = t->texelWidth, ih = t->texelHeight;
    out->tileU = tw * iw * out->scaleX;
    out->tileV = th * ih * out->scaleY;
    // The entry's position is already in page texels, so only the border is scaled: x = 100,
    // border 2 and scale 0.5 start at texel 101.
    out->u0 = static_cast<float>(e->x) * iw + bx * iw * out->scaleX;
    out->v0 = static_cast<float>(e->y) * ih + by * ih * out->scaleY;
    // The step covers the tile and a border on each side: 32 + 2 * 2 = 36 pixels, or 18 texels at
    // scale 0.5.
    out->stepU = 2 * bx * iw * out->scaleX + out->tileU;
    out->stepV = 2 * by * ih * out->scaleY + out->tileV;
    out->simple = true;
    return true;
  }
  const GR_Texture* t = GR_Texture_GetEntry(ts->m_textureSlot);
  if (!t) return false;
  out->texture = t->texture;
  const float iw = t->texelWidth, ih = t->texelHeight;
  out->u0 = bx * iw;
  out->v0 = by * ih;
  out->tileU = tw * iw;
  out->tileV = th * ih;
  out->stepU = (2 * bx + tw) * iw;
  out->stepV = (2 * by + th) * ih;
  out->simple = true;
  return true;
}

void Tilemap_CellTexCoords(const TilesetTexCoords& tc, int32_t columns, int32_t tile, uint32_t word,
                           TileCornerUV* out) {
  // Without a valid column count the first tile's place is used, which also avoids dividing by
  // zero.
  const int32_t col = columns > 0 ? tile % columns : 0, row = columns > 0 ? tile / columns : 0;
  float uL = tc.u0 + static_cast<float>(col) * tc.stepU, vT = tc.v0 + static_cast<float>(row) * tc.stepV;
  float uR = uL + tc.tileU, vB = vT + tc.tileV;
  // Mirror and flip act on the source before the turn, and the order matters: with mirror and
  // rotate both set, the cell's top-left shows the tile's bottom-right corner.
  if (word & TILE_MIRROR) std::swap(uL, uR);
  if (word & TILE_FLIP) std::swap(vT, vB);
  if (word & TILE_ROTATE) {
    // A quarter turn clockwise: each corner takes the one before it.
    *out = {{uL, uL, uR, uR}, {vB, vT, vT, vB}};
  } else {
    *out = {{uL, uR, uR, uL}, {vT, vT, vB, vB}};
  }
}

// A draw event replaces the default drawing entirely, so an event that draws nothing leaves the
// instance unseen. g_CurrentDrawInstance is set only while the event or the sprite is being drawn.
void Room_DrawInstance(CInstance* instance) {
  if (instance->m_pObject && instance->m_pObject->HasEvent(EVENT_DRAW, 0)) {
    g_CurrentDrawInstance = instance;
    Perform_Event(instance, instance, EVENT_DRAW, 0);
    g_CurrentDrawInstance = nullptr;
    return;
  }
  CSprite* s = Sprite_Data(instance->m_spriteIndex);
  if (!s) return;
  g_CurrentDrawInstance = instance;
  if (instance->m_instFlags & INSTANCE_FLAG_PLAIN_DRAW)
    s->DrawInstanceSimple(instance);
  else
    s->DrawInstance(instance);
  g_CurrentDrawInstance = nullptr;
}

// Index 0 is the empty cell. Everything that cannot be shown ends up as 0, so callers need only
// that one test.
int32_t Tileset_ShownTile(const CBackground* tileset, int32_t tileIndex, int32_t frame) {
  if (!tileset || tileIndex <= 0 || tileset->m_framesPerTile <= 0) return 0;
  const int32_t shown = tileset->GetTileImage(tileIndex, frame);
  return shown > 0 ? shown : 0;
}

void Tilemap_VisibleCells(const VisibleArea& a, float originX, float originY, int32_t tileW, int32_t tileH,
                          int32_t mapW, int32_t mapH, int32_t* c0, int32_t* c1, int32_t* r0, int32_t* r1) {
  *c0 = *c1 = *r0 = *r1 = 0;
  if (tileW <= 0 || tileH <= 0) return;
  // For an area from 100 to 420 over 32 pixel cells at origin 0, c0 = 100 / 32 = 3 and c1 = 452 /
  // 32 = 14, so columns 3 to 13 are drawn. A map outside the area gives an end at or below its
  // start, which TilemapCellsDirect takes as empty.
  const int32_t ox = static_cast<int32_t>(originX), oy = static_cast<int32_t>(originY);
  *c0 = std::max(0, (a.left - ox) / tileW);
  *c1 = std::min(mapW, (a.right - ox + tileW) / tileW);
  *r0 = std::max(0, (a.top - oy) / tileH);
  *r1 = std::min(mapH, (a.bottom - oy + tileH) / tileH);
}

void Tilemap_Draw(const VisibleArea& a, CLayer* layer, CLayerTilemapElement* e, float x, float y, float depth) {
  CBackground* ts = Background_Data(e->m_tileSet);
  if (!ts || !e->m_cells || e->m_width <= 0 || e->m_height <= 0) return;
  TilesetTexCoords tc;
  if (!Tileset_GetTexCoords(ts, &tc) || ts->m_tileColumns <= 0) return;
  float z = depth;
  // With a layer the x, y and depth arguments are ignored: the element and layer give the place,
  // and the current 2D depth is used. Without one, the depth is also set as state, because the
  // general path passes no depth of its own.
  if (layer) {
    x = e->m_x + layer->m_xOffset;
    y = e->m_y + layer->m_yOffset;
    z = g_GRView.depth2D;
  } else {
    GR_SetDepth(depth);
  }
  // A bit of the cell word survives only if both the element's mask and the global one keep it.
  const uint32_t mask = e->m_mask & s_globalTileMask;
  const int32_t frame = static_cast<int32_t>(e->m_frame);
  if (tc.simple) {
    int32_t c0, c1, r0, r1;
    Tilemap_VisibleCells(a, x, y, ts->m_tileWidth, ts->m_tileHeight, e->m_width, e->m_height, &c0, &c1, &r0, &r1);
    TilemapCellsDirect(tc, ts, e->m_cells, e->m_width, mask, frame, x, y, z, c0, c1, r0, r1);
    return;
  }
  // The general path goes through the whole map and draws each shown cell as its own quad; the
  // visible area is not used here.
  for (int32_t r = 0; r < e->m_height; ++r)
    for (int32_t c = 0; c < e->m_width; ++c) {
      const uint32_t word =
          e->m_cells[static_cast<size_t>(r) * static_cast<size_t>(e->m_width) + static_cast<size_t>(c)] & mask;
      const int32_t tile = Tileset_ShownTile(ts, static_cast<int32_t>(word & TILE_INDEX_MASK), frame);
      if (tile == 0) continue;
      DrawCellGeneral(ts, word, tile, x + static_cast<float>(c * ts->m_tileWidth),
                      y + static_cast<float>(r * ts->m_tileHeight));
    }
}

void Tileset_DrawTile(const VisibleArea& a, CBackground* ts, uint32_t word, int32_t frame, float x, float y,
                      float depth) {
  (void)a;
  TilesetTexCoords tc;
  if (!ts || ts->m_framesPerTile <= 0 || ts->m_tileColumns <= 0 || !Tileset_GetTexCoords(ts, &tc)) return;
  word &= s_globalTileMask;
  // The remainder keeps the sign of the frame, so a negative one is wrapped upward: frame -1 of 4
  // becomes 3. The check above has already ruled out a zero divisor.
  int32_t f = frame % ts->m_framesPerTile;
  if (f < 0) f += ts->m_framesPerTile;
  const int32_t tile = Tileset_ShownTile(ts, static_cast<int32_t>(word & TILE_INDEX_MASK), f);
  if (tile == 0) return;
  // The general quad takes its depth from the current state, while the direct path below writes it
  // into the vertices.
  if (!tc.simple) {
    GR_SetDepth(depth);
    DrawCellGeneral(ts, word, tile, x, y);
    return;
  }
  auto* v = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, tc.texture, 24, 6));
  if (!v) return;
  TileCornerUV uv;
  Tilemap_CellTexCoords(tc, ts->m_tileColumns, tile, word, &uv);
  WriteCell(v, uv, x, y, static_cast<float>(ts->m_tileWidth), static_cast<float>(ts->m_tileHeight), depth);
}

void Layers_Draw(const VisibleArea& a) {
  CRoom* room = g_RunRoom;
  if (!room) return;
  // Layers are walked from the tail back, but the elements inside a layer from the head forward;
  // both directions decide what covers what.
  for (CLayer* layer = room->m_layers.tail; layer; layer = layer->m_prev) {
    // A hidden layer is skipped as a whole, including its begin and end scripts.
    if (!layer->m_visible) continue;
    // Depth and shader are set before the begin script and the shader is reset after the end
    // script, so whatever those scripts draw is treated like the layer's own content.
    GR_SetDepth(Layer_VertexDepth(layer));
    Layer_SetShader(layer->m_shader);
    Layer_RunScript(layer->m_id, &layer->m_beginScript, EVENT_DRAW, 0);
    for (CLayerElementBase* e = layer->m_elementsHead; e; e = e->m_next) {
      // A break inside the switch leaves only the switch, so this flag carries the request to end
      // the element loop. The end script and the shader reset still run.
      bool stop = false;
      switch (e->m_kind) {
        case LAYER_ELEMENT_BACKGROUND:
          DrawBackgroundElement(a, layer, static_cast<CLayerBackgroundElement*>(e));
          break;
        case LAYER_ELEMENT_INSTANCE: {
          CInstance* i = static_cast<CLayerInstanceElement*>(e)->m_instance;
          if (!i) break;
          if (i->m_instFlags & INSTANCE_FLAG_DEACTIVATED) {
            stop = true;
            break;
          }
          if (Drawable(i) && !(i->m_instFlags & INSTANCE_FLAG_MADE_BY_SEQUENCE)) Room_DrawInstance(i);
          break;
        }
        case LAYER_ELEMENT_OLD_TILEMAP: {
          auto* t = static_cast<CLayerOldTilemapElement*>(e);
          for (TileBlock* b = t->m_blocksHead; b; b = b->m_next)
            for (int32_t k = 0; k < b->used && k < TILE_BLOCK_SIZE; ++k) {
              const LayerRoomTile& rt = b->tiles[k];
              if (!rt.visible) continue;
              DrawTileElement(a, layer, rt.x, rt.y, rt.background, rt.srcLeft, rt.srcTop, rt.width, rt.height,
                              rt.xscale, rt.yscale, rt.blend, rt.alpha);
            }
          break;
        }
        case LAYER_ELEMENT_SPRITE: {
          auto* s = static_cast<CLayerSpriteElement*>(e);
          if (CSprite* sp = Sprite_Data(s->m_spriteIndex))
            sp->DrawExt(s->m_imageIndex, layer->m_xOffset + s->m_x, layer->m_yOffset + s->m_y, s->m_xscale,
                        s->m_yscale, s->m_angle, s->m_blend & 0xFFFFFFu, s->m_alpha);
          break;
        }
        case LAYER_ELEMENT_TILEMAP:
          // The zeros are placeholders; because a layer is passed, Tilemap_Draw works out the
          // place and depth itself.
          Tilemap_Draw(a, layer, static_cast<CLayerTilemapElement*>(e), 0, 0, 0);
          break;
        case LAYER_ELEMENT_PARTICLE:
          ParticleSystem_DrawElement(static_cast<CLayerParticleElement*>(e)->m_systemId);
          break;
        case LAYER_ELEMENT_TILE: {
          auto* t = static_cast<CLayerTileElement*>(e);
          if (t->m_visible)
            DrawTileElement(a, layer, t->m_x, t->m_y, t->m_spriteIndex, t->m_srcLeft, t->m_srcTop, t->m_width,
                            t->m_height, t->m_xscale, t->m_yscale, t->m_blend, t->m_alpha);
          break;
        }
        case LAYER_ELEMENT_SEQUENCE:
          LayerElement_DrawSequence(a, layer, static_cast<CLayerSequenceElement*>(e));
          break;
        default:
          break;
      }
      if (stop) break;
    }
    Layer_RunScript(layer->m_id, &layer->m_endScript, EVENT_DRAW, 0);
    Layer_ResetShader(layer->m_shader);
  }
  GR_FlushBatch();
}

void Room_DrawLegacy(const VisibleArea& a) {
  CRoom* room = g_RunRoom;
  const float aw = static_cast<float>(a.right - a.left), ah = static_cast<float>(a.bottom - a.top);
  // The one background list is walked twice, once for each side of the room's content, and keeps
  // its own order within each pass.
  auto backgrounds = [&](bool foreground) {
    for (RoomBackground* b : room->m_backgrounds) {
      if (!b || !b->visible || b->foreground != foreground) continue;
      if (CBackground* bg = Background_Data(b->index))
        bg->DrawTiled(b->x, b->y, b->xscale, b->yscale, b->tileX, b->tileY, static_cast<float>(a.left),
                      static_cast<float>(a.top), aw, ah, static_cast<uint32_t>(b->blend) & 0xFFFFFFu, b->alpha);
    }
  };
  GR_SetDepth(12000);
  backgrounds(false);
  const bool tiles = !room->m_tiles.empty();
  const bool instances = room->m_Active.count > 0;
  // The full merge also serves a room with neither tiles nor instances, since particle systems may
  // still need drawing. The cheaper walks are for rooms that have instances but no tiles.
  if (tiles || !instances)
    Room_DrawLegacyDepthOrder(a);
  else if (ParticleSystem_MaxDepth() > -1000000000.0f)
    Room_DrawLegacyInstancesAndParticles(a);
  else
    Room_DrawLegacyInstances();
  GR_SetDepth(-12000);
  backgrounds(true);
  // Leaves the depth in front of the foreground backgrounds for whatever is drawn next.
  GR_SetDepth(-13000);
}

void Room_DrawLegacyDepthOrder(const VisibleArea& a) {
  CRoom* room = g_RunRoom;
  if (!room) return;
  // The flags ask for tiles and for a depth set on every item, whether or not 3D mode is on.
  RoomLegacyOps ops{a, room, true, true};
  ops.instance = room->m_Active.last;
  LegacyMerge(ops);
  GR_FlushBatch();
}

void Room_DrawLegacyInstancesAndParticles(const VisibleArea& a) {
  CRoom* room = g_RunRoom;
  if (!room) return;
  // No tiles, and depths are set only in 3D mode; otherwise items keep the depth left by the
  // caller and rely on drawing order.
  RoomLegacyOps ops{a, room, false, false};
  ops.instance = room->m_Active.last;
  LegacyMerge(ops);
}

void Room_DrawLegacyInstances() {
  CRoom* room = g_RunRoom;
  if (!room) return;
  // Asked once for the whole walk, so a draw event that switches 3D mode does not affect the
  // instances after it.
  const bool depths = GR_Get3DMode();
  for (CInstance* i = room->m_Active.last; i;) {
    CInstance* prev = i->m_pPrev;
    if (Drawable(i)) {
      if (depths) GR_SetDepth(std::min(i->m_depth, LEGACY_DEPTH_CAP));
      Room_DrawInstance(i);
    }
    i = prev;
  }
}

// Runs the same LegacyMerge as the real drawing. Instances 100 and 50, a particle depth of 100 and
// a tile at 100 give i at 100, p at 100, t at 100, then i at 50.
std::vector<LegacyDrawn> Room_LegacyMergeOrder(const std::vector<float>& instances, const std::vector<float>& particles,
                                               const std::vector<float>& tiles) {
  RecordingOps ops{instances, particles, tiles, 0, 0, 0, {}};
  LegacyMerge(ops);
  return ops.out;
}
