// The content of a room through one view: layers element by element, or a
// legacy room's backgrounds, tiles and instances by depth, and the tilemap
// cell drawing the tile built-ins share.
#include <algorithm>
#include <cmath>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Graphics/Draw_Sprites.h"
#include "Files/Graphics_API/GR_Matrices.h"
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

constexpr uint32_t TILE_INDEX_MASK = 0x7FFFF;
constexpr uint32_t TILE_MIRROR = 1u << 28, TILE_FLIP = 1u << 29, TILE_ROTATE = 1u << 30;

bool Drawable(const CInstance* i) { return (i->m_instFlags & INSTANCE_FLAG_VISIBLE) != 0 && i->IsLive(); }

// True when the rectangle from (x, y) of size (w * xs, h * ys) meets the area.
bool Meets(const VisibleArea& a, float x, float y, float w, float h) {
  const float x0 = std::min(x, x + w), x1 = std::max(x, x + w);
  const float y0 = std::min(y, y + h), y1 = std::max(y, y + h);
  return static_cast<float>(a.right) >= x0 && static_cast<float>(a.bottom) >= y0 && x1 >= static_cast<float>(a.left) &&
         y1 >= static_cast<float>(a.top);
}

void DrawBackgroundElement(const VisibleArea& a, CLayer* layer, CLayerBackgroundElement* e) {
  LayerBackground* b = e->m_background;
  if (!b || !b->visible) return;
  CSprite* s = Sprite_Data(b->spriteIndex);
  if (!s) return;  // the colour fill of a sprite-less background element: drawn by the clear of its own
  float xs = b->xscale, ys = b->yscale;
  if (b->stretch && g_RunRoom && s->m_width > 0 && s->m_height > 0) {
    xs = static_cast<float>(g_RunRoom->m_width) / static_cast<float>(s->m_width);
    ys = static_cast<float>(g_RunRoom->m_height) / static_cast<float>(s->m_height);
  }
  const int32_t ox = s->m_xOrigin, oy = s->m_yOrigin;
  s->m_xOrigin = s->m_yOrigin = 0;
  s->DrawTiled(static_cast<int32_t>(b->imageIndex), layer->m_xOffset, layer->m_yOffset, xs, ys, b->tiledX, b->tiledY,
               static_cast<float>(a.left), static_cast<float>(a.top), static_cast<float>(a.right - a.left),
               static_cast<float>(a.bottom - a.top), b->blend & 0xFFFFFFu, b->alpha);
  s->m_xOrigin = ox;
  s->m_yOrigin = oy;
}

void DrawTileElement(const VisibleArea& a, CLayer* layer, float x, float y, int32_t sprite, int32_t left, int32_t top,
                     int32_t w, int32_t h, float xs, float ys, uint32_t blend, float alpha) {
  CSprite* s = Sprite_Data(sprite);
  if (!s) return;
  if (!Meets(a, x, y, static_cast<float>(w) * xs, static_cast<float>(h) * ys)) return;
  s->DrawPart(0, static_cast<float>(left), static_cast<float>(top), static_cast<float>(w), static_cast<float>(h),
              layer->m_xOffset + x, layer->m_yOffset + y, xs, ys, blend & 0xFFFFFFu, alpha);
}

// One cell of a tile set at (x, y); the shown tile is already known.
void DrawCell(CBackground* ts, uint32_t word, int32_t tile, float x, float y) {
  if (ts->m_tileColumns <= 0) return;
  const float step_x = static_cast<float>(2 * ts->m_borderX + ts->m_tileWidth);
  const float step_y = static_cast<float>(2 * ts->m_borderY + ts->m_tileHeight);
  const float left = static_cast<float>(tile % ts->m_tileColumns) * step_x + static_cast<float>(ts->m_borderX);
  const float top = static_cast<float>(tile / ts->m_tileColumns) * step_y + static_cast<float>(ts->m_borderY);
  const float mirror = (word & TILE_MIRROR) ? 1.0f : 0.0f, flip = (word & TILE_FLIP) ? 1.0f : 0.0f;
  const bool rotate = (word & TILE_ROTATE) != 0;
  const float tw = static_cast<float>(ts->m_tileWidth), th = static_cast<float>(ts->m_tileHeight);
  float px = x + tw * mirror, py = y + th * flip;
  if (rotate) {
    px = x + th * (1 - flip);
    py = y + tw * mirror;
  }
  ts->DrawGeneral(left, top, tw, th, px, py, 1 - 2 * mirror, 1 - 2 * flip, rotate ? -90.0f : 0.0f, 0xFFFFFF, 0xFFFFFF,
                  0xFFFFFF, 0xFFFFFF, 1.0f);
}

}  // namespace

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

int32_t Tileset_ShownTile(const CBackground* tileset, int32_t tileIndex, int32_t frame) {
  if (!tileset || tileIndex <= 0 || tileset->m_framesPerTile <= 0) return 0;
  const int32_t shown = tileset->GetTileImage(tileIndex, frame);
  return shown > 0 ? shown : 0;
}

void Tilemap_VisibleCells(const VisibleArea& a, float originX, float originY, int32_t tileW, int32_t tileH,
                          int32_t mapW, int32_t mapH, int32_t* c0, int32_t* c1, int32_t* r0, int32_t* r1) {
  *c0 = *c1 = *r0 = *r1 = 0;
  if (tileW <= 0 || tileH <= 0) return;
  const int32_t ox = static_cast<int32_t>(originX), oy = static_cast<int32_t>(originY);
  *c0 = std::max(0, (a.left - ox) / tileW);
  *c1 = std::min(mapW, (a.right - ox + tileW) / tileW);
  *r0 = std::max(0, (a.top - oy) / tileH);
  *r1 = std::min(mapH, (a.bottom - oy + tileH) / tileH);
}

void Tilemap_Draw(const VisibleArea& a, CLayer* layer, CLayerTilemapElement* e, float x, float y, float depth) {
  CBackground* ts = Background_Data(e->m_tileSet);
  if (!ts || !e->m_cells || ts->m_tileWidth <= 0 || ts->m_tileHeight <= 0) return;
  if (layer) {
    x = e->m_x + layer->m_xOffset;
    y = e->m_y + layer->m_yOffset;
  } else {
    GR_SetDepth(depth);
  }
  int32_t c0, c1, r0, r1;
  Tilemap_VisibleCells(a, x, y, ts->m_tileWidth, ts->m_tileHeight, e->m_width, e->m_height, &c0, &c1, &r0, &r1);
  const int32_t frame = static_cast<int32_t>(e->m_frame);
  for (int32_t r = r0; r < r1; ++r)
    for (int32_t c = c0; c < c1; ++c) {
      const uint32_t word = e->m_cells[static_cast<size_t>(r) * static_cast<size_t>(e->m_width) + static_cast<size_t>(c)];
      const int32_t tile = Tileset_ShownTile(ts, static_cast<int32_t>((word & e->m_mask) & TILE_INDEX_MASK), frame);
      if (tile == 0) continue;
      DrawCell(ts, word, tile, x + static_cast<float>(c * ts->m_tileWidth), y + static_cast<float>(r * ts->m_tileHeight));
    }
}

void Layers_Draw(const VisibleArea& a) {
  CRoom* room = g_RunRoom;
  if (!room) return;
  for (CLayer* layer = room->m_layers.tail; layer; layer = layer->m_prev) {
    if (!layer->m_visible) continue;
    GR_SetDepth(static_cast<float>(layer->m_depth));
    for (CLayerElementBase* e = layer->m_elementsHead; e; e = e->m_next) {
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
        default:
          break;
      }
      if (stop) break;
    }
  }
  GR_FlushBatch();
}

void Room_DrawLegacy(const VisibleArea& a) {
  CRoom* room = g_RunRoom;
  const float aw = static_cast<float>(a.right - a.left), ah = static_cast<float>(a.bottom - a.top);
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
  // Tiles (already sorted, deepest first) merged with the active instances
  // from the tail of the list: at one depth the instance goes first.
  size_t t = 0;
  CInstance* i = room->m_Active.last;
  for (;;) {
    while (i && !Drawable(i)) i = i->m_pPrev;
    while (t < room->m_tiles.size() && !room->m_tiles[t].visible) ++t;
    if (!i && t >= room->m_tiles.size()) break;
    if (i && (t >= room->m_tiles.size() || i->m_depth >= room->m_tiles[t].depth)) {
      GR_SetDepth(std::min(i->m_depth, 11000.0f));
      CInstance* prev = i->m_pPrev;
      Room_DrawInstance(i);
      i = prev;
      continue;
    }
    const RoomTile& rt = room->m_tiles[t++];
    GR_SetDepth(std::min(rt.depth, 11000.0f));
    CBackground* bg = Background_Data(rt.background);
    if (bg && Meets(a, rt.x, rt.y, static_cast<float>(rt.width) * rt.xscale, static_cast<float>(rt.height) * rt.yscale))
      bg->DrawPart(static_cast<float>(rt.srcLeft), static_cast<float>(rt.srcTop), static_cast<float>(rt.width),
                   static_cast<float>(rt.height), rt.x, rt.y, rt.xscale, rt.yscale,
                   static_cast<uint32_t>(rt.blend) & 0xFFFFFFu, rt.alpha);
  }
  GR_FlushBatch();
  GR_SetDepth(-12000);
  backgrounds(true);
  GR_SetDepth(-13000);
}
