// Layers and layer elements: pools, ids, the room's depth-ordered layer list,
// finding, inserting, moving and removing layers and elements.
#include "Files/Room/Room_Layers.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Files/Code/CompiledCode.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Main.h"
#include "Files/Graphics/ScriptValuesProxy.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

// Takes layer and element records from recycling pools, links them into a room's depth-ordered
// list and into each layer's element list, and keeps the room's id maps in step with those lists.
// An element gets its id first, then its links and map entries; removal drops the map entries and
// cache, then runtime state, then links, and last hands the record back to its pool, which wipes
// it. Because records are reused, a pointer kept past removal may later describe something else,
// while an id can be looked up again. The pools and id counters are shared between rooms, and the
// pools are built on first use.
int32_t g_LayerTargetRoom = -1;

namespace {

// Counts up through Layer_NextElementId, so freeing an element does not give its id back.
int32_t s_nextElementId = 0;
// Layer_Create starts from the larger of this and s_lastRuntimeLayerId, which keeps new layer ids
// above those set from data.
int32_t s_highestDataLayerId = 0;
int32_t s_lastRuntimeLayerId = 0;

// ---------------------------------------------------------------------------
// Pools: free items in a list through their own links; an empty pool grows by
// its growth count, which then doubles. Items are freed only at exit.

void ResetItem(CLayer* layer) {
  // The proxy is detached before the pointer is dropped, since the record goes on to serve another
  // layer. Elements are not freed here: the list pointers are merely cleared, so the layer must be
  // emptied first.
  if (layer->m_proxy) layer->m_proxy->Detach();
  layer->m_proxy = nullptr;
  // Only an owned name is freed; other names lie in the game data or are shared.
  if (layer->m_nameOwned && layer->m_name) MEM_FREE(const_cast<char*>(layer->m_name));
  RValue_Free(&layer->m_beginScript);
  RValue_Free(&layer->m_endScript);
  layer->m_id = -1;
  layer->m_depth = 0;
  layer->m_xOffset = layer->m_yOffset = layer->m_hSpeed = layer->m_vSpeed = 0;
  layer->m_visible = true;
  layer->m_deleting = false;
  layer->m_dynamic = false;
  layer->m_name = nullptr;
  layer->m_nameOwned = false;
  // The old script values were freed above, so these assignments overwrite nothing that still
  // holds a resource. A real -1 is the same starting value the constructor sets.
  layer->m_beginScript = RValue_MakeReal(-1);
  layer->m_endScript = RValue_MakeReal(-1);
  layer->m_shader = -1;
  layer->m_elementsHead = layer->m_elementsTail = nullptr;
  layer->m_elementCount = 0;
  layer->m_next = layer->m_prev = nullptr;
}

// Serves the element kinds and TileBlock; CLayer has its own overload because it cannot be copied
// and owns resources. Assigning a fresh T overwrites owned pointers without freeing them, so
// Layer_FreeElement must release those blocks before the record gets here.
template <typename T>
void ResetItem(T* item) {
  *item = T();
  // The assignment leaves m_kind at 0, so it is set again for element types. TileBlock has no such
  // base and is left out at compile time.
  if constexpr (std::is_base_of_v<CLayerElementBase, T>) item->m_kind = T::kKind;
}

// Keeps the free records on a list threaded through their own m_next and m_prev, so taking or
// giving one needs no allocation unless the list is empty. The blocks stay in m_blocks and never
// move, which keeps record addresses stable as the pool grows.
template <typename T>
class ObjectPool {
 public:
  explicit ObjectPool(int32_t initial) : m_initial(initial), m_growth(initial) { Grow(initial); }
  T* Take() {
    if (!m_free) {
      // The first refill is as large as the initial block and later ones double. A pool of 4 adds
      // 4, then 8, then 16, for totals of 8, 16 and 32.
      Grow(m_growth);
      m_growth *= 2;
    }
    T* item = m_free;
    // For element types m_next is a base pointer, hence the cast; it holds because a pool's free
    // list contains only its own type.
    m_free = static_cast<T*>(item->m_next);
    if (m_free) m_free->m_prev = nullptr;
    // With m_prev already null at the head of the free list, the record leaves with no links into
    // the pool.
    item->m_next = nullptr;
    m_freeCount--;
    return item;
  }
  void Give(T* item) {
    // The reset must come before linking, because it clears m_next and m_prev. The record must
    // already be out of any room or layer list, or its neighbours would keep pointing at it.
    ResetItem(item);
    item->m_next = m_free;
    if (m_free) m_free->m_prev = item;
    m_free = item;
    m_freeCount++;
  }
  int32_t FreeCount() const { return m_freeCount; }

 private:
  void Grow(int32_t n) {
    m_blocks.emplace_back(new T[static_cast<size_t>(n)]);
    T* block = m_blocks.back().get();
    // Going backwards leaves block[0] at the head, so records are taken in address order.
    for (int32_t i = n - 1; i >= 0; i--) Give(&block[i]);
  }
  std::vector<std::unique_ptr<T[]>> m_blocks;
  T* m_free = nullptr;
  int32_t m_freeCount = 0;
  int32_t m_initial;
  int32_t m_growth;
};

// Each pool starts with a few records and doubles as a room needs more: most
// games use few of most kinds, and the records are made (touched) up front.
struct Pools {
  ObjectPool<CLayer> layers{32};
  ObjectPool<CLayerBackgroundElement> backgrounds{32};
  ObjectPool<CLayerInstanceElement> instances{256};
  ObjectPool<CLayerOldTilemapElement> oldTilemaps{32};
  ObjectPool<CLayerSpriteElement> sprites{64};
  ObjectPool<CLayerTilemapElement> tilemaps{32};
  ObjectPool<CLayerParticleElement> particles{32};
  ObjectPool<CLayerTileElement> tiles{64};
  ObjectPool<CLayerSequenceElement> sequences{32};
  ObjectPool<TileBlock> tileBlocks{4};
};

Pools* s_pools = nullptr;

Pools& P() {
  // Builds the pools on first use, so callers need no set-up call of their own.
  Layers_InitPools();
  return *s_pools;
}

// ---------------------------------------------------------------------------
// List helpers

void UnlinkLayer(RoomLayerList& list, CLayer* layer) {
  // The layer must be in this list: one with null links that is not would be taken for the only
  // entry and clear head and tail. The layerMap entry is left alone, so a caller that is
  // discarding the layer erases it separately.
  if (layer->m_prev) layer->m_prev->m_next = layer->m_next;
  else list.head = layer->m_next;
  if (layer->m_next) layer->m_next->m_prev = layer->m_prev;
  else list.tail = layer->m_prev;
  layer->m_next = layer->m_prev = nullptr;
  list.count--;
}

// Links `layer` after `after` (at the head when null).
void LinkLayerAfter(RoomLayerList& list, CLayer* layer, CLayer* after) {
  layer->m_prev = after;
  layer->m_next = after ? after->m_next : list.head;
  if (layer->m_next) layer->m_next->m_prev = layer;
  else list.tail = layer;
  if (after) after->m_next = layer;
  else list.head = layer;
  list.count++;
}

// Links only: setting m_layer and the room's maps is left to Layer_InsertElement. A null `after`
// means the head, and an empty layer ends up with head and tail both at `e`.
void LinkElementAfter(CLayer* layer, CLayerElementBase* e, CLayerElementBase* after) {
  e->m_prev = after;
  e->m_next = after ? after->m_next : layer->m_elementsHead;
  if (e->m_next) e->m_next->m_prev = e;
  else layer->m_elementsTail = e;
  if (after) after->m_next = e;
  else layer->m_elementsHead = e;
  layer->m_elementCount++;
}

}  // namespace

// The element must be on this layer, since a missing neighbour is read as being at that end of the
// list. m_layer and the room's maps still name the element afterwards.
void Layer_UnlinkElement(CLayer* layer, CLayerElementBase* e) {
  if (e->m_prev) e->m_prev->m_next = e->m_next;
  else layer->m_elementsHead = e->m_next;
  if (e->m_next) e->m_next->m_prev = e->m_prev;
  else layer->m_elementsTail = e->m_prev;
  e->m_next = e->m_prev = nullptr;
  layer->m_elementCount--;
}

CLayer::CLayer() {
  m_beginScript = RValue_MakeReal(-1);
  m_endScript = RValue_MakeReal(-1);
}

// Runs for pooled layers when their blocks are destroyed. Like ResetItem, it releases the proxy,
// an owned name and the script values, but not elements.
CLayer::~CLayer() {
  if (m_proxy) m_proxy->Detach();
  if (m_nameOwned && m_name) MEM_FREE(const_cast<char*>(m_name));
  RValue_Free(&m_beginScript);
  RValue_Free(&m_endScript);
}

// ---------------------------------------------------------------------------
// Pools and ids

void Layers_InitPools() {
  if (s_pools) return;
  // Pools live until the program exits.
  static std::unique_ptr<Pools> owner(new Pools());
  // Set before the next call, so that if anything there needs a pool, the guard above returns at
  // once instead of entering this set-up again.
  s_pools = owner.get();
  Layer_DestroyScriptInstance();
}

int32_t Layer_NextElementId() { return s_nextElementId++; }
int32_t Layers_PeekNextElementId() { return s_nextElementId; }

void Layers_SetHighestDataLayerId(int32_t id) { s_highestDataLayerId = id; }
int32_t Layers_GetHighestDataLayerId() { return s_highestDataLayerId; }

void Layers_ResetIds() {
  // With both values at 0, the next layer created gets id 0 + 1 = 1.
  s_highestDataLayerId = 0;
  s_lastRuntimeLayerId = 0;
  g_LayerTargetRoom = -1;
}

CLayer* Layer_NewLayer() { return P().layers.Take(); }
void Layer_FreeLayer(CLayer* layer) {
  if (layer) P().layers.Give(layer);
}

// The record comes back reset, with m_kind set and m_id at -1, and belongs to no layer. An unknown
// kind gives null.
CLayerElementBase* Layer_NewElement(uint32_t kind) {
  Pools& p = P();
  switch (kind) {
    case LAYER_ELEMENT_BACKGROUND: return p.backgrounds.Take();
    case LAYER_ELEMENT_INSTANCE: return p.instances.Take();
    case LAYER_ELEMENT_OLD_TILEMAP: return p.oldTilemaps.Take();
    case LAYER_ELEMENT_SPRITE: return p.sprites.Take();
    case LAYER_ELEMENT_TILEMAP: return p.tilemaps.Take();
    case LAYER_ELEMENT_PARTICLE: return p.particles.Take();
    case LAYER_ELEMENT_TILE: return p.tiles.Take();
    case LAYER_ELEMENT_SEQUENCE: return p.sequences.Take();
    default: return nullptr;
  }
}

// Does not unlink: the element must be off its layer and out of the maps first. m_kind picks both
// the cast and the pool, so changing it after creation would send the record to the wrong pool.
void Layer_FreeElement(CLayerElementBase* e) {
  if (!e) return;
  Pools& p = P();
  switch (e->m_kind) {
    case LAYER_ELEMENT_BACKGROUND: {
      auto* b = static_cast<CLayerBackgroundElement*>(e);
      // The owned block goes first, since the pool's reset overwrites the pointer to it.
      delete b->m_background;
      p.backgrounds.Give(b);
      break;
    }
    case LAYER_ELEMENT_INSTANCE: p.instances.Give(static_cast<CLayerInstanceElement*>(e)); break;
    case LAYER_ELEMENT_OLD_TILEMAP: {
      auto* t = static_cast<CLayerOldTilemapElement*>(e);
      delete[] t->m_tileList;
      for (TileBlock* b = t->m_blocksHead; b;) {
        // Read before the block is freed, because the pool reuses m_next for its free list.
        TileBlock* next = b->m_next;
        Layer_FreeTileBlock(b);
        b = next;
      }
      p.oldTilemaps.Give(t);
      break;
    }
    case LAYER_ELEMENT_SPRITE: p.sprites.Give(static_cast<CLayerSpriteElement*>(e)); break;
    case LAYER_ELEMENT_TILEMAP: {
      auto* t = static_cast<CLayerTilemapElement*>(e);
      // Cells that lie in the game data are left alone.
      if (t->m_cellsOwned) delete[] t->m_cells;
      p.tilemaps.Give(t);
      break;
    }
    case LAYER_ELEMENT_PARTICLE: p.particles.Give(static_cast<CLayerParticleElement*>(e)); break;
    case LAYER_ELEMENT_TILE: p.tiles.Give(static_cast<CLayerTileElement*>(e)); break;
    case LAYER_ELEMENT_SEQUENCE: p.sequences.Give(static_cast<CLayerSequenceElement*>(e)); break;
    default: break;
  }
}

CLayerParticleElement* Layer_NewParticleSystemElement() {
  return static_cast<CLayerParticleElement*>(Layer_NewElement(LAYER_ELEMENT_PARTICLE));
}
CLayerSequenceElement* Layer_NewSequenceElement() {
  return static_cast<CLayerSequenceElement*>(Layer_NewElement(LAYER_ELEMENT_SEQUENCE));
}
TileBlock* Layer_NewTileBlock() { return P().tileBlocks.Take(); }
void Layer_FreeTileBlock(TileBlock* block) {
  if (block) P().tileBlocks.Give(block);
}

int32_t Layers_PoolFreeCount(int32_t which) {
  Pools& p = P();
  switch (which) {
    case 0: return p.layers.FreeCount();
    case 1: return p.backgrounds.FreeCount();
    case 2: return p.instances.FreeCount();
    case 3: return p.oldTilemaps.FreeCount();
    case 4: return p.sprites.FreeCount();
    case 5: return p.tilemaps.FreeCount();
    case 6: return p.particles.FreeCount();
    case 7: return p.tiles.FreeCount();
    case 8: return p.sequences.FreeCount();
    case 9: return p.tileBlocks.FreeCount();
    default: return -1;
  }
}

// ---------------------------------------------------------------------------
// Layers

void Layer_InsertIntoRoom(CRoom* room, CLayer* layer) {
  RoomLayerList& list = room->m_layers;
  // Finds the first strictly deeper layer, so a layer goes after those of equal depth. Inserting
  // 100 into 0, 100, 200 stops at 200 and links after the existing 100. If nothing is deeper, it
  // goes after the tail; if the head is deeper, m_prev is null and it becomes the head.
  CLayer* before = list.head;
  while (before && before->m_depth <= layer->m_depth) before = before->m_next;
  LinkLayerAfter(list, layer, before ? before->m_prev : list.tail);
  // The layer needs its final id by now; a layer already mapped under the same id is replaced in
  // the map but stays in the list.
  list.layerMap[layer->m_id] = layer;
}

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name) {
  if (!room) return nullptr;
  CLayer* layer = Layer_NewLayer();
  // With a highest data id of 12 and no runtime layer yet, the new ids are 13, 14 and so on.
  const int32_t base = s_lastRuntimeLayerId > s_highestDataLayerId ? s_lastRuntimeLayerId : s_highestDataLayerId;
  // A data file's highest id may be the largest int: the next id wraps, as
  // 32-bit arithmetic does, rather than overflowing.
  layer->m_id = static_cast<int32_t>(static_cast<uint32_t>(base) + 1u);
  s_lastRuntimeLayerId = layer->m_id;
  layer->m_depth = depth;
  layer->m_dynamic = false;
  if (name) {
    // The layer keeps its own copy, so the caller's text need not outlive the call.
    layer->m_name = String_Duplicate(name);
    layer->m_nameOwned = true;
  }
  Layer_InsertIntoRoom(room, layer);
  return layer;
}

CLayer* Layer_CreateDynamic(CRoom* room, int32_t depth) {
  CLayer* layer = Layer_Create(room, depth, nullptr);
  // Marks the layer as one that may be merged by Layer_SetDepth or dropped by
  // Layer_RemoveElementById once empty.
  if (layer) layer->m_dynamic = true;
  return layer;
}

CLayer* Layer_FindById(CRoom* room, int32_t id) {
  if (!room) return nullptr;
  auto it = room->m_layers.layerMap.find(id);
  return it == room->m_layers.layerMap.end() ? nullptr : it->second;
}

CLayer* Layer_FindByName(CRoom* room, const char* name) {
  if (!room || !name) return nullptr;
  // Goes in list order, so of several layers with the same name the one with the lowest depth is
  // found. Layers without a name are passed over.
  for (CLayer* l = room->m_layers.head; l; l = l->m_next)
    if (l->m_name && strcasecmp(l->m_name, name) == 0) return l;
  return nullptr;
}

CLayer* Layer_FindAtDepth(CRoom* room, int32_t depth, bool dynamicOnly) {
  if (!room) return nullptr;
  for (CLayer* l = room->m_layers.head; l; l = l->m_next) {
    // The list is sorted by depth, so nothing further on can match.
    if (l->m_depth > depth) break;
    if (l->m_depth == depth && (!dynamicOnly || l->m_dynamic)) return l;
  }
  return nullptr;
}

void Layer_SetName(CLayer* layer, const char* name) {
  if (!layer) return;
  if (layer->m_nameOwned && layer->m_name) MEM_FREE(const_cast<char*>(layer->m_name));
  layer->m_name = name ? String_Duplicate(name) : nullptr;
  layer->m_nameOwned = name != nullptr;
}

// ---------------------------------------------------------------------------
// Elements

CLayerElementBase* Layer_FindElement(CRoom* room, int32_t elementId, CLayer** layerOut) {
  // Cleared first, so the caller sees null whenever the element is not found.
  if (layerOut) *layerOut = nullptr;
  if (!room) return nullptr;
  RoomLayerList& list = room->m_layers;
  CLayerElementBase* e = nullptr;
  // Repeated lookups of one element skip the map. This relies on Layer_RemoveElement clearing the
  // cache, as the pointer would otherwise lead to a recycled record. A failed lookup leaves the
  // cache as it was.
  if (list.cache && list.cache->m_id == elementId) {
    e = list.cache;
  } else {
    auto it = list.elementMap.find(elementId);
    if (it == list.elementMap.end()) return nullptr;
    e = it->second;
    list.cache = e;
  }
  if (layerOut) *layerOut = e->m_layer;
  return e;
}

CLayerElementBase* Layer_FindElementInLayer(CLayer* layer, int32_t elementId) {
  if (!layer) return nullptr;
  for (CLayerElementBase* e = layer->m_elementsHead; e; e = e->m_next)
    if (e->m_id == elementId) return e;
  return nullptr;
}

CLayerElementBase* Layer_FindElementByName(CLayer* layer, const char* name) {
  if (!layer || !name) return nullptr;
  for (CLayerElementBase* e = layer->m_elementsHead; e; e = e->m_next)
    if (e->m_name && strcasecmp(e->m_name, name) == 0) return e;
  return nullptr;
}

namespace {

bool IsActiveInstanceElement(const CLayerElementBase* e) {
  // An instance element whose m_instance is still null counts as not active.
  if (e->m_kind != LAYER_ELEMENT_INSTANCE) return false;
  const CInstance* inst = static_cast<const CLayerInstanceElement*>(e)->m_instance;
  return inst && !(inst->m_instFlags & INSTANCE_FLAG_DEACTIVATED);
}

}  // namespace

void Layer_InsertElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool atEnd) {
  if (!room || !layer || !element) return;
  // Unless the end is asked for, instance elements go to the head and other kinds go right after
  // the leading run of active instances. With active A and B followed by sprite S, a new tile T
  // gives A, B, T, S. The run ends at the first element that is not an active instance.
  if (atEnd) {
    LinkElementAfter(layer, element, layer->m_elementsTail);
  } else if (element->m_kind == LAYER_ELEMENT_INSTANCE) {
    LinkElementAfter(layer, element, nullptr);
  } else {
    CLayerElementBase* after = nullptr;
    for (CLayerElementBase* e = layer->m_elementsHead; e && IsActiveInstanceElement(e); e = e->m_next) after = e;
    LinkElementAfter(layer, element, after);
  }
  element->m_layer = layer;
  // Both maps are keyed by values read here, so m_id, and m_instanceId for an instance element,
  // must be set before insertion.
  room->m_layers.elementMap[element->m_id] = element;
  if (element->m_kind == LAYER_ELEMENT_INSTANCE) {
    auto* ie = static_cast<CLayerInstanceElement*>(element);
    room->m_layers.instanceElementMap[ie->m_instanceId] = ie;
  }
}

int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool buildRuntime) {
  if (!room || !layer || !element) return -1;
  // The id is assigned before insertion because it is the map key, and the runtime is built once
  // the element can be found on its layer.
  element->m_id = Layer_NextElementId();
  Layer_InsertElement(room, layer, element, false);
  if (buildRuntime) Layer_BuildElementRuntime(room, layer, element);
  return element->m_id;
}

int32_t Layer_AddElementAt(CRoom* room, int32_t depth, CLayerElementBase* element, bool buildRuntime, bool create) {
  if (!room || !element) return -1;
  // `create` also serves as the dynamic-only filter. When true, an ordinary layer at this depth is
  // passed over and a dynamic one is found or made; when false, any layer at the depth will do,
  // and finding none returns -1 with the element still in the caller's hands.
  CLayer* layer = Layer_FindAtDepth(room, depth, create);
  if (!layer) {
    if (!create) return -1;
    layer = Layer_CreateDynamic(room, depth);
  }
  return Layer_AddElement(room, layer, element, buildRuntime);
}

void Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance) {
  if (!room || !layer || !element) return;
  RoomLayerList& list = room->m_layers;
  // Lookups are cut off first, so code run by the teardown or by destroying the instance no longer
  // finds this element by id.
  list.elementMap.erase(element->m_id);
  if (list.cache == element) list.cache = nullptr;
  Layer_TearDownElementRuntime(room, element);
  if (element->m_kind == LAYER_ELEMENT_INSTANCE) {
    auto* ie = static_cast<CLayerInstanceElement*>(element);
    auto it = list.instanceElementMap.find(ie->m_instanceId);
    // The entry is erased only if it is this element's own; another element inserted later with
    // the same instance id keeps its place.
    if (it != list.instanceElementMap.end() && it->second == ie) list.instanceElementMap.erase(it);
    if (ie->m_instance) {
      ie->m_instance->m_instFlags &= ~INSTANCE_FLAG_ON_LAYER;
      ie->m_instance->m_layerId = -1;
      ie->m_instance = nullptr;
    }
    // m_instance was cleared above, so the instance is looked up by id. This also reaches one that
    // was never attached to the element, which is why the flag and layer id are cleared again.
    if (destroyInstance && ie->m_instanceId != -14) {
      if (CInstance* inst = Instance_Find(ie->m_instanceId)) {
        inst->m_instFlags &= ~INSTANCE_FLAG_ON_LAYER;
        inst->m_layerId = -1;
        Instance_DestroyTargets(inst, inst, ie->m_instanceId, true);
      }
    }
  }
  // Kind-owned blocks are released when the element goes back to its pool.
  Layer_UnlinkElement(layer, element);
  element->m_layer = nullptr;
  Layer_FreeElement(element);
}

void Layer_RemoveElementById(CRoom* room, int32_t elementId, bool dropEmptyDynamic, bool destroyInstance) {
  CLayer* layer = nullptr;
  CLayerElementBase* e = Layer_FindElement(room, elementId, &layer);
  if (!e || !layer) return;
  Layer_RemoveElement(room, layer, e, destroyInstance);
  // `e` is back in its pool here and must not be touched, but `layer` is still valid. Ordinary
  // layers stay even when empty.
  if (dropEmptyDynamic && layer->m_dynamic && layer->m_elementCount == 0) Layer_Destroy(room, layer->m_id);
}

void Layer_Destroy(CRoom* room, int32_t layerId) {
  CLayer* layer = Layer_FindById(room, layerId);
  if (!layer || layer->m_deleting) return;
  // Removing elements destroys their instances, which may lead back here for the same layer; the
  // mark makes such a nested call return. The loop rereads the head each time because each removal
  // frees it.
  layer->m_deleting = true;
  while (layer->m_elementsHead) Layer_RemoveElement(room, layer, layer->m_elementsHead, true);
  UnlinkLayer(room->m_layers, layer);
  // Erased before the layer is freed, because the reset sets m_id to -1.
  room->m_layers.layerMap.erase(layer->m_id);
  layer->m_deleting = false;
  Layer_FreeLayer(layer);
}

namespace {

// Moves every element of `from` to the tail of `into` and frees `from`.
void MergeLayers(CRoom* room, CLayer* from, CLayer* into) {
  // The element records stay where they are, so the room's element maps remain valid; only the
  // owner pointers and the instances' layer ids need changing.
  for (CLayerElementBase* e = from->m_elementsHead; e; e = e->m_next) {
    e->m_layer = into;
    if (e->m_kind == LAYER_ELEMENT_INSTANCE) {
      CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_instance;
      if (inst) inst->m_layerId = into->m_id;
    }
  }
  if (from->m_elementsHead) {
    // Splices the whole chain in one step. If `into` is empty, its tail is null, which is the
    // right m_prev for a new head.
    from->m_elementsHead->m_prev = into->m_elementsTail;
    if (into->m_elementsTail) into->m_elementsTail->m_next = from->m_elementsHead;
    else into->m_elementsHead = from->m_elementsHead;
    into->m_elementsTail = from->m_elementsTail;
    into->m_elementCount += from->m_elementCount;
  }
  // Emptied before `from` is freed, so the chain belongs to one layer only.
  from->m_elementsHead = from->m_elementsTail = nullptr;
  from->m_elementCount = 0;
  Layer_GatherInactiveInstances(into);
  UnlinkLayer(room->m_layers, from);
  room->m_layers.layerMap.erase(from->m_id);
  Layer_FreeLayer(from);
}

}  // namespace

void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool allowMerge) {
  // With allowMerge the layer itself may be merged away and returned to its pool, so callers must
  // not use the pointer afterwards without finding it again. The layer map is keyed by id and is
  // untouched by a plain move.
  if (!room || !layer || layer->m_depth == depth) return;
  RoomLayerList& list = room->m_layers;
  const bool shallower = depth < layer->m_depth;
  layer->m_depth = depth;
  if (shallower) {
    // Stops at the nearest layer that is strictly shallower, so the moved layer lands before those
    // of equal depth. In 0, 10, 20, 30, changing 30 to 10 passes 20 and 10 and links after 0. A
    // null `p` means the new head.
    CLayer* p = layer->m_prev;
    while (p && p->m_depth >= depth) p = p->m_prev;
    if (p && p == layer->m_prev) return;
    if (!p && list.head == layer) return;
    UnlinkLayer(list, layer);
    LinkLayerAfter(list, layer, p);
    return;
  }
  for (CLayer* q = layer->m_next; q; q = q->m_next) {
    // Merging is tried only when moving deeper, and needs both layers to be dynamic; the one
    // already at that depth survives.
    if (allowMerge && q->m_depth == depth && q->m_dynamic && layer->m_dynamic) {
      MergeLayers(room, layer, q);
      return;
    }
    // The first deeper layer marks the spot, so here the moved layer lands after those of equal
    // depth. In 10, 20, 30, changing 10 to 20 stops at 30 and links after the existing 20. If the
    // very next layer is already deeper, the order still holds.
    if (q->m_depth > depth) {
      if (q == layer->m_next) return;
      CLayer* after = q->m_prev;
      UnlinkLayer(list, layer);
      LinkLayerAfter(list, layer, after);
      return;
    }
  }
  if (list.tail == layer) return;
  // No layer is deeper, so it goes to the end. Unlinking comes first; list.tail is then the layer
  // it must follow.
  UnlinkLayer(list, layer);
  LinkLayerAfter(list, layer, list.tail);
}

void Layer_MoveElement(CRoom* room, CLayerElementBase* element, CLayer* target) {
  if (!room || !element || !target || element->m_layer == target) return;
  // Only the links are cut, so the element keeps its id, its record and its runtime state, unlike
  // with Layer_RemoveElement.
  if (element->m_layer) Layer_UnlinkElement(element->m_layer, element);
  CInstance* inst = nullptr;
  if (element->m_kind == LAYER_ELEMENT_INSTANCE) {
    inst = static_cast<CLayerInstanceElement*>(element)->m_instance;
    if (inst) {
      inst->m_layerId = target->m_id;
      inst->m_instFlags |= INSTANCE_FLAG_ON_LAYER;
    }
  }
  Layer_InsertElement(room, target, element, false);
  // Insertion puts an instance element at the head without looking at its deactivated flag, so the
  // active state is handled after the element is in its new list.
  if (inst) Layer_InstanceActiveChanged(room, inst);
}

void Tilemap_Resize(CLayerTilemapElement* element, int32_t width, int32_t height) {
  if (!element || (width == element->m_width && height == element->m_height)) return;
  // Zero and negative sizes become 1, so there is always at least one cell.
  if (width < 2) width = 1;
  if (height < 2) height = 1;
  // The trailing parentheses zero the cells, so any area beyond the old map starts at 0.
  uint32_t* cells = new uint32_t[static_cast<size_t>(width) * static_cast<size_t>(height)]();
  if (element->m_cells) {
    const int32_t rows = height < element->m_height ? height : element->m_height;
    const int32_t cols = width < element->m_width ? width : element->m_width;
    // Copied row by row because the row length may change. From 4x3 to 6x2, two rows of 4 cells
    // are kept: old row 1 starts at cell 4 and goes to cell 6, columns 4 and 5 stay 0, and the
    // third row is dropped.
    for (int32_t r = 0; r < rows; r++)
      std::memcpy(cells + static_cast<size_t>(r) * width, element->m_cells + static_cast<size_t>(r) * element->m_width,
                  sizeof(uint32_t) * static_cast<size_t>(cols > 0 ? cols : 0));
  }
  // Cells in the game data are neither changed nor freed; from here on the element owns its own
  // copy.
  if (element->m_cellsOwned) delete[] element->m_cells;
  element->m_cells = cells;
  element->m_cellsOwned = true;
  element->m_width = width;
  element->m_height = height;
}

CRoom* Layer_GetTargetRoom() {
  // The current room is reached through g_RunRoom. Another index is tried in g_RunTimeRooms first,
  // then through Room_Data, and if neither has a room the current one is used.
  if (g_LayerTargetRoom == -1 || g_LayerTargetRoom == g_RoomIndex) return g_RunRoom;
  if (g_LayerTargetRoom >= 0 && static_cast<size_t>(g_LayerTargetRoom) < g_RunTimeRooms.size() &&
      g_RunTimeRooms[static_cast<size_t>(g_LayerTargetRoom)])
    return g_RunTimeRooms[static_cast<size_t>(g_LayerTargetRoom)];
  CRoom* room = Room_Data(g_LayerTargetRoom);
  return room ? room : g_RunRoom;
}
