// A layer's block in a saved game: its fields, then its background, tilemap,
// sprite and tile elements (instances, old tilemaps, particle systems and
// sequences are not part of the saved state).
#include <cstring>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RefString.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_StateIO.h"

namespace {

using roomstate::Reader;
using roomstate::Writer;

// Writes one layer to a buffer and builds it again from such a block. The fields carry no tags, so
// the reads in Layers_LoadLayerState must follow the writes in Layer_SaveState in order and type;
// a field added to one must be added to the other at the same place. Four element groups follow
// the layer's own fields, each led by its count. Loading fills a new layer, puts it into the room,
// then reads elements into locals and places them one by one, with the reader's ok flag stopping
// the work on failure.
int32_t ScriptIndex(const RValue& v) { return v.Kind() == VALUE_OBJECT ? -1 : RValue_ToInt32(&v); }

template <typename T>
std::vector<T*> ElementsOf(const CLayer* layer) {
  std::vector<T*> out;
  for (CLayerElementBase* e = layer->m_elementsHead; e; e = e->m_next)
    if (e->m_kind == T::kKind) out.push_back(static_cast<T*>(e));
  return out;
}

// Element ids are not in the block, so a loaded element gets a new one and ids held from before
// the save do not carry over. Runtime data is built here only for the running room.
void Place(CRoom* room, CLayer* layer, CLayerElementBase* e) {
  e->m_id = Layer_NextElementId();
  Layer_InsertElement(room, layer, e, false);
  if (room == g_RunRoom) Layer_BuildElementRuntime(room, layer, e);
}

}  // namespace

void Layer_SaveState(const CLayer* layer, IBuffer* buffer) {
  if (!layer || !buffer) return;
  Writer w{buffer};
  w.S32(layer->m_id);
  w.Text(layer->m_name);
  w.S32(layer->m_depth);
  w.F32(layer->m_xOffset);
  w.F32(layer->m_yOffset);
  w.F32(layer->m_hSpeed);
  w.F32(layer->m_vSpeed);
  w.S32(layer->m_visible ? 1 : 0);
  w.S32(layer->m_dynamic ? 1 : 0);
  // A script held as an object is written as -1, so it comes back as no script; only numeric
  // indices survive a save.
  w.S32(ScriptIndex(layer->m_beginScript));
  w.S32(ScriptIndex(layer->m_endScript));
  w.S32(layer->m_shader);

  const auto backgrounds = ElementsOf<CLayerBackgroundElement>(layer);
  w.S32(static_cast<int32_t>(backgrounds.size()));
  for (const CLayerBackgroundElement* e : backgrounds) {
    // An element without a background still writes all 13 fields, from defaults, because the count
    // above already includes it.
    static const LayerBackground kNone;
    const LayerBackground& b = e->m_background ? *e->m_background : kNone;
    w.S32(b.visible);
    w.S32(b.foreground);
    w.S32(b.spriteIndex);
    w.S32(b.tiledX);
    w.S32(b.tiledY);
    w.F32(b.xscale);
    w.F32(b.yscale);
    w.S32(b.stretch);
    w.S32(static_cast<int32_t>(b.blend));
    w.F32(b.alpha);
    w.F32(b.imageIndex);
    w.F32(b.imageSpeed);
    w.S32(b.speedType);
  }
  const auto tilemaps = ElementsOf<CLayerTilemapElement>(layer);
  w.S32(static_cast<int32_t>(tilemaps.size()));
  for (const CLayerTilemapElement* e : tilemaps) {
    w.S32(e->m_tileSet);
    w.Text(e->m_name);
    w.F32(e->m_x);
    w.F32(e->m_y);
    // Without a cell array the size is written as 0 by 0, so the reader expects no cells. The loop
    // widens to 64 bits because 65536 by 65536 would overflow a 32-bit product.
    const int32_t width = e->m_cells ? e->m_width : 0, height = e->m_cells ? e->m_height : 0;
    w.S32(width);
    w.S32(height);
    w.F32(e->m_frame);
    for (int64_t i = 0; i < int64_t(width) * height; i++) w.U32(e->m_cells[i]);
    w.U32(e->m_mask);
  }
  const auto sprites = ElementsOf<CLayerSpriteElement>(layer);
  w.S32(static_cast<int32_t>(sprites.size()));
  for (const CLayerSpriteElement* e : sprites) {
    w.S32(e->m_spriteIndex);
    w.F32(e->m_imageSpeed);
    w.S32(e->m_speedType);
    w.F32(e->m_xscale);
    w.F32(e->m_yscale);
    w.F32(e->m_angle);
    w.U32(e->m_blend);
    w.F32(e->m_alpha);
    w.F32(e->m_x);
    w.F32(e->m_y);
  }
  const auto tiles = ElementsOf<CLayerTileElement>(layer);
  w.S32(static_cast<int32_t>(tiles.size()));
  for (const CLayerTileElement* e : tiles) {
    w.S32(e->m_visible);
    w.S32(e->m_spriteIndex);
    w.F32(e->m_x);
    w.F32(e->m_y);
    w.S32(e->m_width);
    w.S32(e->m_height);
    w.F32(e->m_xscale);
    w.F32(e->m_yscale);
    w.F32(e->m_reserved);
    w.U32(e->m_blend);
    w.F32(e->m_alpha);
    w.S32(e->m_srcLeft);
    w.S32(e->m_srcTop);
  }
}

bool Layers_LoadLayerState(CRoom* room, IBuffer* buffer) {
  if (!room || !buffer) return false;
  Layers_InitPools();
  Reader r{buffer};
  CLayer* layer = Layer_NewLayer();
  layer->m_id = r.S32();
  const std::string name = r.Text();
  if (r.ok && !name.empty()) Layer_SetName(layer, name.c_str());
  layer->m_depth = r.S32();
  layer->m_xOffset = r.F32();
  layer->m_yOffset = r.F32();
  layer->m_hSpeed = r.F32();
  layer->m_vSpeed = r.F32();
  layer->m_visible = r.Flag();
  layer->m_dynamic = r.Flag();
  const RValue begin = RValue_MakeReal(r.S32()), end = RValue_MakeReal(r.S32());
  layer->m_shader = r.S32();
  // The layer is not in the room yet, so it can simply be freed. After the insertion below, a
  // failed read returns false but leaves the layer and its finished elements in the room.
  if (!r.ok) {
    Layer_FreeLayer(layer);
    return false;
  }
  Layer_SetBeginScript(layer, &begin);
  Layer_SetEndScript(layer, &end);
  if (Layer_HasBeginScript(layer) || Layer_HasEndScript(layer)) Layer_CreateScriptInstance();
  Layer_InsertIntoRoom(room, layer);

  // Elements are read in full before each is made, so a cut block leaves
  // only whole elements behind.
  const int32_t backgrounds = r.Count(13 * 4);
  for (int32_t i = 0; i < backgrounds && r.ok; i++) {
    LayerBackground b;
    b.visible = r.Flag();
    b.foreground = r.Flag();
    b.spriteIndex = r.S32();
    b.tiledX = r.Flag();
    b.tiledY = r.Flag();
    b.xscale = r.F32();
    b.yscale = r.F32();
    b.stretch = r.Flag();
    b.blend = static_cast<uint32_t>(r.S32());
    b.alpha = r.F32();
    b.imageIndex = r.F32();
    b.imageSpeed = r.F32();
    b.speedType = r.S32();
    if (!r.ok) break;
    auto* e = static_cast<CLayerBackgroundElement*>(Layer_NewElement(LAYER_ELEMENT_BACKGROUND));
    e->m_background = new LayerBackground(b);
    Place(room, layer, e);
  }
  const int32_t tilemaps = r.ok ? r.Count(8 * 4) : 0;
  for (int32_t i = 0; i < tilemaps && r.ok; i++) {
    const int32_t tileSet = r.S32();
    r.Text();  // the element's name is not kept (it would not outlive the buffer)
    const float x = r.F32(), y = r.F32();
    const int32_t width = r.S32(), height = r.S32();
    const float frame = r.F32();
    // Checks the size before allocating. At 4 bytes a cell, 100 by 100 needs 40000 bytes left in
    // the buffer. The mask after the cells is not counted, so a block that ends right after them
    // is caught by the ok test below.
    if (!r.ok || width < 0 || height < 0 || int64_t{width} * height > buffer->BytesLeft() / 4) {
      r.ok = false;
      break;
    }
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    uint32_t* cells = n ? new uint32_t[n] : nullptr;
    for (size_t k = 0; k < n; k++) cells[k] = r.U32();
    const uint32_t mask = r.U32();
    if (!r.ok) {
      // No element owns the array yet, so it must be freed here.
      delete[] cells;
      break;
    }
    auto* e = static_cast<CLayerTilemapElement*>(Layer_NewElement(LAYER_ELEMENT_TILEMAP));
    e->m_tileSet = tileSet;
    e->m_x = x;
    e->m_y = y;
    e->m_width = width;
    e->m_height = height;
    e->m_frame = frame;
    e->m_cells = cells;
    e->m_cellsOwned = true;
    e->m_mask = mask;
    Place(room, layer, e);
  }
  const int32_t sprites = r.ok ? r.Count(10 * 4) : 0;
  for (int32_t i = 0; i < sprites && r.ok; i++) {
    CLayerSpriteElement s;
    s.m_spriteIndex = r.S32();
    s.m_imageSpeed = r.F32();
    s.m_speedType = r.S32();
    s.m_xscale = r.F32();
    s.m_yscale = r.F32();
    s.m_angle = r.F32();
    s.m_blend = r.U32();
    s.m_alpha = r.F32();
    s.m_x = r.F32();
    s.m_y = r.F32();
    if (!r.ok) break;
    auto* e = static_cast<CLayerSpriteElement*>(Layer_NewElement(LAYER_ELEMENT_SPRITE));
    // The assignment below overwrites the whole element, so the kind set by Layer_NewElement is
    // copied into the local first. Place has to come afterwards, or the assignment would wipe the
    // new id and list links.
    s.m_kind = e->m_kind;
    *e = s;
    Place(room, layer, e);
  }
  const int32_t tiles = r.ok ? r.Count(13 * 4) : 0;
  for (int32_t i = 0; i < tiles && r.ok; i++) {
    CLayerTileElement t;
    t.m_visible = r.Flag();
    t.m_spriteIndex = r.S32();
    t.m_x = r.F32();
    t.m_y = r.F32();
    t.m_width = r.S32();
    t.m_height = r.S32();
    t.m_xscale = r.F32();
    t.m_yscale = r.F32();
    t.m_reserved = r.F32();
    t.m_blend = r.U32();
    t.m_alpha = r.F32();
    t.m_srcLeft = r.S32();
    t.m_srcTop = r.S32();
    if (!r.ok) break;
    auto* e = static_cast<CLayerTileElement*>(Layer_NewElement(LAYER_ELEMENT_TILE));
    // Same order as for sprites: keep the kind, overwrite, then place.
    t.m_kind = e->m_kind;
    *e = t;
    Place(room, layer, e);
  }
  return r.ok;
}
