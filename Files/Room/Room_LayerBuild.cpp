// Layers built from the ROOM entry's layer records, copies from a template
// room, the run-time side of elements at room start and end, the room's
// sequence layer and the per-frame advance of animated elements.
#include <cstring>
#include <vector>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Instance/Instance.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Platform/GameData.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"

namespace {

float AlphaOf(uint32_t colour) { return static_cast<float>(colour >> 24) / 255.0f; }

// Bounded reads of the data that a room entry points into.
struct EntryReader {
  uint8_t* base;
  uint64_t size;

  bool Fits(uint64_t at, uint64_t bytes) const { return at <= size && bytes <= size - at; }
  // {count, count offsets}, each record `recordSize` bytes inside the data.
  bool List(uint32_t offset, uint32_t recordSize, const char* what, std::vector<const uint8_t*>* out) const {
    out->clear();
    if (offset == 0) return true;
    if (!Fits(offset, 4)) return Room_LoadFail("the %s list lies outside the file", what);
    const uint32_t count = Bytes_U32(base + offset);
    if (uint64_t(count) * 4 > size - offset - 4)
      return Room_LoadFail("the %s list's count %u runs past the file", what, count);
    out->reserve(count);
    for (uint32_t i = 0; i < count; i++) {
      const uint32_t at = Bytes_U32(base + offset + 4 + 4ull * i);
      if (at == 0 || !Fits(at, recordSize)) return Room_LoadFail("%s record %u lies outside the file", what, i);
      out->push_back(base + at);
    }
    return true;
  }
};

constexpr uint32_t kLayerRecordSize = 36;

// Bytes a layer record needs past its common part, by kind.
uint32_t LayerRecordSize(int32_t kind) {
  switch (kind) {
    case 1: return 76;
    case 2: return 40;
    case 3: return 48;
    case 4: return 48;
    default: return kLayerRecordSize;
  }
}

void FillSpriteLike(const uint8_t* r, float* x, float* y, float* xs, float* ys, uint32_t* blend, float* alpha) {
  *x = static_cast<float>(Bytes_I32(r + 8));
  *y = static_cast<float>(Bytes_I32(r + 12));
  *xs = Bytes_F32(r + 16);
  *ys = Bytes_F32(r + 20);
  const uint32_t colour = Bytes_U32(r + 24);
  *blend = colour & 0xFFFFFFu;
  *alpha = AlphaOf(colour);
}

bool BuildLayer(CRoom* room, const EntryReader& rd, const uint8_t* rec, CLayer* layer) {
  const int32_t kind = Bytes_I32(rec + 8);
  switch (kind) {
    case 1: {
      auto* e = static_cast<CLayerBackgroundElement*>(Layer_NewElement(LAYER_ELEMENT_BACKGROUND));
      e->m_name = layer->m_name;
      auto* b = new LayerBackground();
      b->visible = Bytes_I32(rec + 36) != 0;
      b->foreground = Bytes_I32(rec + 40) != 0;
      b->spriteIndex = Bytes_I32(rec + 44);
      b->tiledX = Bytes_I32(rec + 48) != 0;
      b->tiledY = Bytes_I32(rec + 52) != 0;
      b->stretch = Bytes_I32(rec + 56) != 0;
      const uint32_t colour = Bytes_U32(rec + 60);
      b->blend = colour & 0xFFFFFFu;
      b->alpha = AlphaOf(colour);
      b->imageIndex = Bytes_F32(rec + 64);
      b->imageSpeed = Bytes_F32(rec + 68);
      b->speedType = Bytes_I32(rec + 72);
      b->xscale = b->yscale = 1.0f;
      e->m_background = b;
      Layer_AddElement(room, layer, e, false);
      return true;
    }
    case 2: {
      const uint32_t count = Bytes_U32(rec + 36);
      const uint64_t at = static_cast<uint64_t>(rec - rd.base) + 40;
      if (uint64_t(count) * 4 > rd.size - at)
        return Room_LoadFail("the instance ids of layer %d run past the file", layer->m_id);
      for (uint32_t i = 0; i < count; i++) {
        auto* e = static_cast<CLayerInstanceElement*>(Layer_NewElement(LAYER_ELEMENT_INSTANCE));
        e->m_instanceId = Bytes_I32(rec + 40 + 4ull * i);
        e->m_id = Layer_NextElementId();
        Layer_InsertElement(room, layer, e, false);
      }
      return true;
    }
    case 3: {
      std::vector<const uint8_t*> tiles, sprites, sequences;
      if (!rd.List(Bytes_U32(rec + 36), 48, "layer tile", &tiles)) return false;
      if (!rd.List(Bytes_U32(rec + 40), 44, "layer sprite", &sprites)) return false;
      if (!rd.List(Bytes_U32(rec + 44), 44, "layer sequence", &sequences)) return false;
      std::vector<const char*> spriteNames(sprites.size()), sequenceNames(sequences.size());
      for (size_t i = 0; i < sprites.size(); i++)
        if (!GameData_Text(rd.base, rd.size, Bytes_U32(sprites[i]), &spriteNames[i]))
          return Room_LoadFail("the name of sprite element %zu lies outside the file", i);
      for (size_t i = 0; i < sequences.size(); i++)
        if (!GameData_Text(rd.base, rd.size, Bytes_U32(sequences[i]), &sequenceNames[i]))
          return Room_LoadFail("the name of sequence element %zu lies outside the file", i);
      for (const uint8_t* t : tiles) {
        auto* e = static_cast<CLayerTileElement*>(Layer_NewElement(LAYER_ELEMENT_TILE));
        e->m_x = static_cast<float>(Bytes_I32(t + 0));
        e->m_y = static_cast<float>(Bytes_I32(t + 4));
        e->m_spriteIndex = Bytes_I32(t + 8);
        e->m_srcLeft = Bytes_I32(t + 12);
        e->m_srcTop = Bytes_I32(t + 16);
        e->m_width = Bytes_I32(t + 20);
        e->m_height = Bytes_I32(t + 24);
        e->m_xscale = Bytes_F32(t + 36);
        e->m_yscale = Bytes_F32(t + 40);
        const uint32_t colour = Bytes_U32(t + 44);
        e->m_blend = colour & 0xFFFFFFu;
        e->m_alpha = AlphaOf(colour);
        e->m_visible = true;
        Layer_AddElement(room, layer, e, false);
      }
      for (size_t i = 0; i < sprites.size(); i++) {
        const uint8_t* s = sprites[i];
        auto* e = static_cast<CLayerSpriteElement*>(Layer_NewElement(LAYER_ELEMENT_SPRITE));
        e->m_name = spriteNames[i];
        e->m_spriteIndex = Bytes_I32(s + 4);
        FillSpriteLike(s, &e->m_x, &e->m_y, &e->m_xscale, &e->m_yscale, &e->m_blend, &e->m_alpha);
        e->m_imageSpeed = Bytes_F32(s + 28);
        e->m_speedType = Bytes_I32(s + 32);
        e->m_imageIndex = Bytes_F32(s + 36);
        e->m_sequenceHeadPosition = e->m_imageIndex;
        e->m_angle = Bytes_F32(s + 40);
        e->m_id = Layer_NextElementId();
        Layer_InsertElement(room, layer, e, false);
      }
      for (size_t i = 0; i < sequences.size(); i++) {
        const uint8_t* s = sequences[i];
        auto* e = static_cast<CLayerSequenceElement*>(Layer_NewElement(LAYER_ELEMENT_SEQUENCE));
        e->m_name = sequenceNames[i];
        e->m_sequenceIndex = Bytes_I32(s + 4);
        FillSpriteLike(s, &e->m_x, &e->m_y, &e->m_xscale, &e->m_yscale, &e->m_blend, &e->m_alpha);
        e->m_speedScale = Bytes_F32(s + 28);
        e->m_speedType = Bytes_I32(s + 32);
        e->m_headPosition = Bytes_F32(s + 36);
        e->m_angle = Bytes_F32(s + 40);
        e->m_id = Layer_NextElementId();
        Layer_InsertElement(room, layer, e, false);
      }
      return true;
    }
    case 4: {
      const int32_t w = Bytes_I32(rec + 40), h = Bytes_I32(rec + 44);
      if (w < 0 || h < 0) return Room_LoadFail("tilemap layer %d has a size of %d x %d", layer->m_id, w, h);
      const uint64_t at = static_cast<uint64_t>(rec - rd.base) + 48;
      const uint64_t bytes = uint64_t(w) * uint64_t(h) * 4;
      if (bytes > rd.size - at) return Room_LoadFail("the cells of tilemap layer %d run past the file", layer->m_id);
      auto* e = static_cast<CLayerTilemapElement*>(Layer_NewElement(LAYER_ELEMENT_TILEMAP));
      e->m_name = layer->m_name;
      e->m_tileSet = Bytes_I32(rec + 36);
      e->m_width = w;
      e->m_height = h;
      if (bytes != 0) {
        uint8_t* cells = rd.base + at;
        if (reinterpret_cast<uintptr_t>(cells) % alignof(uint32_t) == 0) {
          e->m_cells = reinterpret_cast<uint32_t*>(cells);
        } else {
          // Cells off a word boundary are copied rather than read in place.
          e->m_cells = new uint32_t[bytes / 4];
          std::memcpy(e->m_cells, cells, bytes);
          e->m_cellsOwned = true;
        }
      }
      Layer_AddElement(room, layer, e, false);
      return true;
    }
    default: return true;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Building a template room

bool Layers_BuildFromRoomData(CRoom* room, uint32_t layerListOffset) {
  if (!room || layerListOffset == 0 || !room->m_pEntryBase) return true;
  Layers_InitPools();
  const EntryReader rd{room->m_pEntryBase, room->m_entryBaseSize};
  std::vector<const uint8_t*> records;
  if (!rd.List(layerListOffset, kLayerRecordSize, "layer", &records)) return false;
  // Every record, its size and its name are checked before any layer is made.
  std::vector<const char*> names(records.size());
  for (size_t i = 0; i < records.size(); i++) {
    const uint64_t at = static_cast<uint64_t>(records[i] - rd.base);
    if (!rd.Fits(at, LayerRecordSize(Bytes_I32(records[i] + 8))))
      return Room_LoadFail("layer record %zu runs past the file", i);
    if (!GameData_Text(rd.base, rd.size, Bytes_U32(records[i]), &names[i]))
      return Room_LoadFail("the name of layer record %zu lies outside the file", i);
  }
  for (size_t i = 0; i < records.size(); i++) {
    const uint8_t* rec = records[i];
    CLayer* layer = Layer_NewLayer();
    layer->m_name = names[i];
    layer->m_id = Bytes_I32(rec + 4);
    layer->m_depth = Bytes_I32(rec + 12);
    layer->m_xOffset = Bytes_F32(rec + 16);
    layer->m_yOffset = Bytes_F32(rec + 20);
    layer->m_hSpeed = Bytes_F32(rec + 24);
    layer->m_vSpeed = Bytes_F32(rec + 28);
    layer->m_visible = Bytes_I32(rec + 32) != 0;
    if (!BuildLayer(room, rd, rec, layer)) {
      while (layer->m_elementsHead) Layer_RemoveElement(room, layer, layer->m_elementsHead, false);
      Layer_FreeLayer(layer);
      return false;
    }
    Layer_InsertIntoRoom(room, layer);
    if (layer->m_id > Layers_GetHighestDataLayerId()) Layers_SetHighestDataLayerId(layer->m_id);
  }
  return true;
}

void SequenceManager_AddRoomSequences(CRoom* room, uint32_t sequenceListOffset) {
  if (!room || sequenceListOffset == 0 || !room->m_pEntryBase) return;
  const EntryReader rd{room->m_pEntryBase, room->m_entryBaseSize};
  if (!rd.Fits(sequenceListOffset, 4)) return;
  const uint32_t count = Bytes_U32(rd.base + sequenceListOffset);
  if (count == 0 || uint64_t(count) * 4 > rd.size - sequenceListOffset - 4) return;
  CLayer* layer = Layer_Create(room, 0, "Sequence");
  if (layer->m_id > Layers_GetHighestDataLayerId()) Layers_SetHighestDataLayerId(layer->m_id);
  for (uint32_t i = 0; i < count; i++) {
    const int32_t index = Bytes_I32(rd.base + sequenceListOffset + 4 + 4ull * i);
    if (!g_SequenceManager.GetSequence(index)) continue;
    CLayerSequenceElement* e = Layer_NewSequenceElement();
    e->m_sequenceIndex = index;
    e->m_instanceId = -1;
    e->m_x = e->m_y = 0;
    Layer_AddElement(room, layer, e, false);
  }
}

// ---------------------------------------------------------------------------
// Copies from a template room

namespace {

CLayerElementBase* CopyElement(const CLayerElementBase* src) {
  switch (src->m_kind) {
    case LAYER_ELEMENT_BACKGROUND: {
      auto* s = static_cast<const CLayerBackgroundElement*>(src);
      if (!s->m_background) return nullptr;
      auto* e = static_cast<CLayerBackgroundElement*>(Layer_NewElement(src->m_kind));
      e->m_background = new LayerBackground(*s->m_background);
      e->m_name = s->m_name;
      return e;
    }
    case LAYER_ELEMENT_INSTANCE: {
      auto* e = static_cast<CLayerInstanceElement*>(Layer_NewElement(src->m_kind));
      e->m_instanceId = static_cast<const CLayerInstanceElement*>(src)->m_instanceId;
      return e;
    }
    case LAYER_ELEMENT_OLD_TILEMAP: {
      auto* s = static_cast<const CLayerOldTilemapElement*>(src);
      if (!s->m_tileList && !s->m_blocksHead) return nullptr;
      auto* e = static_cast<CLayerOldTilemapElement*>(Layer_NewElement(src->m_kind));
      e->m_name = s->m_name;
      if (s->m_tileList) {
        e->m_tileList = new LegacyTileRecord[static_cast<size_t>(s->m_tileListCount)];
        std::copy(s->m_tileList, s->m_tileList + s->m_tileListCount, e->m_tileList);
        e->m_tileListCount = s->m_tileListCount;
      }
      e->m_tileCount = s->m_tileCount;
      for (const TileBlock* b = s->m_blocksHead; b; b = b->m_next) {
        TileBlock* copy = Layer_NewTileBlock();
        std::copy(b->tiles, b->tiles + TILE_BLOCK_SIZE, copy->tiles);
        copy->used = b->used;
        copy->m_prev = e->m_blocksTail;
        if (e->m_blocksTail) e->m_blocksTail->m_next = copy;
        else e->m_blocksHead = copy;
        e->m_blocksTail = copy;
        e->m_blockCount++;
      }
      if (s->m_blocksHead) e->m_built = true;
      return e;
    }
    case LAYER_ELEMENT_SPRITE: {
      auto* e = static_cast<CLayerSpriteElement*>(Layer_NewElement(src->m_kind));
      *e = *static_cast<const CLayerSpriteElement*>(src);
      e->m_layer = nullptr;
      e->m_next = e->m_prev = nullptr;
      e->m_built = false;
      e->m_sequenceHeadPosition = e->m_imageIndex;
      e->m_sequenceHeadDirection = 1.0f;
      return e;
    }
    case LAYER_ELEMENT_TILEMAP: {
      auto* s = static_cast<const CLayerTilemapElement*>(src);
      auto* e = static_cast<CLayerTilemapElement*>(Layer_NewElement(src->m_kind));
      e->m_tileSet = s->m_tileSet;
      e->m_x = s->m_x;
      e->m_y = s->m_y;
      e->m_width = s->m_width;
      e->m_height = s->m_height;
      e->m_name = s->m_name;
      e->m_frame = s->m_frame;
      if (s->m_cells && s->m_width > 0 && s->m_height > 0) {
        const size_t n = static_cast<size_t>(s->m_width) * static_cast<size_t>(s->m_height);
        e->m_cells = new uint32_t[n];
        std::memcpy(e->m_cells, s->m_cells, n * 4);
        e->m_cellsOwned = true;
      }
      return e;
    }
    case LAYER_ELEMENT_PARTICLE: {
      auto* e = static_cast<CLayerParticleElement*>(Layer_NewElement(src->m_kind));
      e->m_systemId = static_cast<const CLayerParticleElement*>(src)->m_systemId;
      e->m_name = src->m_name;
      return e;
    }
    case LAYER_ELEMENT_TILE: {
      auto* e = static_cast<CLayerTileElement*>(Layer_NewElement(src->m_kind));
      *e = *static_cast<const CLayerTileElement*>(src);
      e->m_layer = nullptr;
      e->m_next = e->m_prev = nullptr;
      e->m_built = false;
      return e;
    }
    case LAYER_ELEMENT_SEQUENCE: {
      auto* e = static_cast<CLayerSequenceElement*>(Layer_NewElement(src->m_kind));
      *e = *static_cast<const CLayerSequenceElement*>(src);
      e->m_layer = nullptr;
      e->m_next = e->m_prev = nullptr;
      e->m_built = false;
      e->m_instanceId = -1;
      return e;
    }
    default: return nullptr;
  }
}

}  // namespace

void Layers_CopyFromRoom(CRoom* room, CRoom* source) {
  if (!room) return;
  Layers_FreeAll(room);
  if (!source || source == room) return;
  for (CLayer* s = source->m_layers.head; s; s = s->m_next) {
    CLayer* l = Layer_NewLayer();
    l->m_id = s->m_id;
    l->m_depth = s->m_depth;
    l->m_xOffset = s->m_xOffset;
    l->m_yOffset = s->m_yOffset;
    l->m_hSpeed = s->m_hSpeed;
    l->m_vSpeed = s->m_vSpeed;
    l->m_visible = s->m_visible;
    l->m_shader = s->m_shader;
    Layer_SetBeginScript(l, &s->m_beginScript);
    Layer_SetEndScript(l, &s->m_endScript);
    if ((Layer_HasBeginScript(l) || Layer_HasEndScript(l)) && !g_LayerScriptInstance) Layer_CreateScriptInstance();
    if (s->m_nameOwned && s->m_name) Layer_SetName(l, s->m_name);
    else l->m_name = s->m_name;
    for (const CLayerElementBase* se = s->m_elementsHead; se; se = se->m_next) {
      CLayerElementBase* e = CopyElement(se);
      if (!e) continue;
      e->m_id = se->m_id;
      Layer_InsertElement(room, l, e, false);
    }
    RoomLayerList& list = room->m_layers;
    l->m_prev = list.tail;
    if (list.tail) list.tail->m_next = l;
    else list.head = l;
    list.tail = l;
    list.count++;
    list.layerMap[l->m_id] = l;
  }
}

void Layers_FreeAll(CRoom* room) {
  if (!room) return;
  RoomLayerList& list = room->m_layers;
  while (CLayer* l = list.head) {
    while (l->m_elementsHead) Layer_RemoveElement(room, l, l->m_elementsHead, false);
    list.head = l->m_next;
    Layer_FreeLayer(l);
  }
  list.head = list.tail = nullptr;
  list.count = 0;
  list.layerMap.clear();
  list.elementMap.clear();
  list.instanceElementMap.clear();
  list.cache = nullptr;
}

// ---------------------------------------------------------------------------
// Run-time side of elements

namespace {

void BindInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* e) {
  CInstance* inst = Instance_Find(e->m_instanceId);
  if (!inst) return;
  RoomLayerList& list = room->m_layers;
  auto it = list.instanceElementMap.find(e->m_instanceId);
  if (it != list.instanceElementMap.end() && it->second != e && it->second->m_instance == inst) {
    CLayerInstanceElement* other = it->second;
    list.elementMap.erase(other->m_id);
    list.instanceElementMap.erase(it);
    if (list.cache == other) list.cache = nullptr;
    if (other->m_layer) {
      CLayer* ol = other->m_layer;
      if (other->m_prev) other->m_prev->m_next = other->m_next;
      else ol->m_elementsHead = other->m_next;
      if (other->m_next) other->m_next->m_prev = other->m_prev;
      else ol->m_elementsTail = other->m_prev;
      ol->m_elementCount--;
    }
    other->m_instance = nullptr;
    Layer_FreeElement(other);
  }
  e->m_instance = inst;
  inst->m_instFlags |= INSTANCE_FLAG_ON_LAYER;
  inst->m_layerId = layer->m_id;
  list.instanceElementMap[e->m_instanceId] = e;
  e->m_built = true;
}

void BuildTileBlocks(CLayerOldTilemapElement* e) {
  e->m_tileCount = e->m_tileListCount;
  const int32_t blocks = (e->m_tileCount + TILE_BLOCK_SIZE - 1) / TILE_BLOCK_SIZE;
  for (int32_t b = 0; b < blocks; b++) {
    TileBlock* block = Layer_NewTileBlock();
    block->m_prev = e->m_blocksTail;
    if (e->m_blocksTail) e->m_blocksTail->m_next = block;
    else e->m_blocksHead = block;
    e->m_blocksTail = block;
    e->m_blockCount++;
    for (int32_t i = 0; i < TILE_BLOCK_SIZE && b * TILE_BLOCK_SIZE + i < e->m_tileCount; i++) {
      const LegacyTileRecord& r = e->m_tileList[b * TILE_BLOCK_SIZE + i];
      LayerRoomTile& t = block->tiles[i];
      t.x = static_cast<float>(r.x);
      t.y = static_cast<float>(r.y);
      t.depth = static_cast<float>(r.depth);
      t.background = r.background;
      t.srcLeft = r.srcLeft;
      t.srcTop = r.srcTop;
      t.width = r.width;
      t.height = r.height;
      t.id = r.id;
      t.xscale = r.xscale;
      t.yscale = r.yscale;
      t.blend = r.colour & 0xFFFFFFu;
      t.alpha = AlphaOf(r.colour);
      t.visible = true;
      block->used = i + 1;
    }
  }
  e->m_built = true;
}

void FreeTileBlocks(CLayerOldTilemapElement* e) {
  for (TileBlock* b = e->m_blocksHead; b;) {
    TileBlock* next = b->m_next;
    Layer_FreeTileBlock(b);
    b = next;
  }
  e->m_blocksHead = e->m_blocksTail = nullptr;
  e->m_blockCount = 0;
}

void CreateSequenceInstance(CRoom* room, CLayerSequenceElement* e) {
  CSequenceInstance* inst = g_SequenceManager.AddInstance();
  if (!inst) {
    if (g_ReleaseConsole) g_ReleaseConsole->Output("Couldn't create new sequence instance for layer element\n");
    return;
  }
  inst->sequenceIndex = e->m_sequenceIndex;
  inst->headPosition = e->m_headPosition;
  if (g_SequenceManager.GetSequence(e->m_sequenceIndex)) inst->speedScale = e->m_speedScale;
  room->AddSequenceElement(e->m_id);
  e->m_instanceId = inst->id;
  g_SequenceManager.PerformInstanceEvent(inst, 0, 0);
  e->m_built = true;
}

}  // namespace

void Layer_BuildElementRuntime(CRoom* room, CLayer* layer, CLayerElementBase* element) {
  if (!room || !element || element->m_built) return;
  switch (element->m_kind) {
    case LAYER_ELEMENT_INSTANCE:
      BindInstanceElement(room, layer ? layer : element->m_layer, static_cast<CLayerInstanceElement*>(element));
      break;
    case LAYER_ELEMENT_OLD_TILEMAP: BuildTileBlocks(static_cast<CLayerOldTilemapElement*>(element)); break;
    case LAYER_ELEMENT_SEQUENCE: CreateSequenceInstance(room, static_cast<CLayerSequenceElement*>(element)); break;
    default: element->m_built = true; break;
  }
}

void Layer_TearDownElementRuntime(CRoom* room, CLayerElementBase* element) {
  if (!element || !element->m_built) return;
  switch (element->m_kind) {
    case LAYER_ELEMENT_INSTANCE: {
      auto* e = static_cast<CLayerInstanceElement*>(element);
      if (CInstance* inst = Instance_Find(e->m_instanceId)) {
        inst->m_instFlags &= ~INSTANCE_FLAG_ON_LAYER;
        inst->m_layerId = -1;
      }
      e->m_instance = nullptr;
      break;
    }
    case LAYER_ELEMENT_OLD_TILEMAP: FreeTileBlocks(static_cast<CLayerOldTilemapElement*>(element)); break;
    case LAYER_ELEMENT_SEQUENCE: {
      auto* e = static_cast<CLayerSequenceElement*>(element);
      if (room) room->RemoveSequenceElement(e->m_id);
      if (CSequenceInstance* inst = g_SequenceManager.GetInstance(e->m_instanceId)) {
        g_SequenceManager.PerformInstanceEvent(inst, 12, 0);
        g_SequenceManager.FreeInstance(inst);
      }
      e->m_instanceId = -1;
      break;
    }
    default: break;
  }
  element->m_built = false;
}

// ---------------------------------------------------------------------------
// Room start and end

void Layers_RoomStart(CRoom* room) {
  if (!room || !g_LayerMode) return;
  for (CLayer* l = room->m_layers.head; l; l = l->m_next) {
    // Binding may take another element of the instance off its layer, so
    // the elements are listed first and each is checked before it is built.
    std::vector<CLayerElementBase*> elements;
    for (CLayerElementBase* e = l->m_elementsHead; e; e = e->m_next) elements.push_back(e);
    for (CLayerElementBase* e : elements)
      if (e->m_layer == l) Layer_BuildElementRuntime(room, l, e);
  }
  for (RoomInstanceList* list : {&room->m_Active, &room->m_Deactive})
    for (CInstance* inst = list->first; inst; inst = inst->m_pNext) Layer_AddInstance(room, inst);
  for (CLayer* l = room->m_layers.head; l; l = l->m_next) Layer_GatherInactiveInstances(l);
}

void Layer_CleanUpElements(CRoom* room) {
  if (!room) return;
  for (CLayer* l = room->m_layers.head; l; l = l->m_next)
    for (CLayerElementBase* e = l->m_elementsHead; e; e = e->m_next) Layer_TearDownElementRuntime(room, e);
  Layer_DestroyScriptInstance();
}

// ---------------------------------------------------------------------------
// Animated elements

void Layers_UpdateAnimatedElements(CRoom* room, double fps) {
  if (!room) return;
  for (CLayer* l = room->m_layers.head; l; l = l->m_next) {
    l->m_xOffset += l->m_hSpeed;
    l->m_yOffset += l->m_vSpeed;
    for (CLayerElementBase* e = l->m_elementsHead; e; e = e->m_next) {
      if (e->m_kind == LAYER_ELEMENT_BACKGROUND) {
        LayerBackground* b = static_cast<CLayerBackgroundElement*>(e)->m_background;
        if (b)
          b->imageIndex = Room_AdvanceImage(b->imageIndex, b->imageSpeed, b->speedType, fps,
                                            Sprite_GetFrameCount(b->spriteIndex));
      } else if (e->m_kind == LAYER_ELEMENT_SPRITE) {
        auto* s = static_cast<CLayerSpriteElement*>(e);
        s->m_imageIndex = Room_AdvanceImage(s->m_imageIndex, s->m_imageSpeed, s->m_speedType, fps,
                                            Sprite_GetFrameCount(s->m_spriteIndex));
      } else if (e->m_kind == LAYER_ELEMENT_TILEMAP) {
        auto* t = static_cast<CLayerTilemapElement*>(e);
        if (const CBackground* ts = Background_Data(t->m_tileSet))
          t->m_frame = Room_AdvanceTileFrame(t->m_frame, ts->m_frameTime, fps, ts->m_framesPerTile);
      } else if (e->m_kind == LAYER_ELEMENT_INSTANCE) {
        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_instance;
        if (inst && (inst->m_instFlags & INSTANCE_FLAG_DEACTIVATED)) break;
      }
    }
  }
}
