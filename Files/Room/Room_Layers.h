// Layers of layer-mode rooms and their elements: the records, their pools,
// program-wide element ids, the room's depth-ordered layer list with its maps
// and one-entry element cache, building from the ROOM entry's layer records,
// room start and end, copies from a template room, and the layer membership
// of instances.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Files/Code/RValue.h"

class CRoom;
class CInstance;
class CLayer;
class Layer_GCProxy;
struct IBuffer;

enum LayerElementKind : uint32_t {
  LAYER_ELEMENT_BACKGROUND = 1,
  LAYER_ELEMENT_INSTANCE = 2,
  LAYER_ELEMENT_OLD_TILEMAP = 3,
  LAYER_ELEMENT_SPRITE = 4,
  LAYER_ELEMENT_TILEMAP = 5,
  LAYER_ELEMENT_PARTICLE = 6,
  LAYER_ELEMENT_TILE = 7,
  LAYER_ELEMENT_SEQUENCE = 8,
};

// The head every element starts with. `m_name` is never owned by the element
// (it lies in the game data or is shared with the element it was copied from).
struct CLayerElementBase {
  uint32_t m_kind = 0;
  int32_t m_id = -1;
  bool m_built = false;
  const char* m_name = nullptr;
  CLayer* m_layer = nullptr;
  CLayerElementBase* m_next = nullptr;
  CLayerElementBase* m_prev = nullptr;
};

struct LayerBackground {
  bool visible = true;
  bool foreground = false;
  int32_t spriteIndex = -1;
  bool tiledX = false, tiledY = false;
  float xscale = 1.0f, yscale = 1.0f;
  bool stretch = false;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1.0f;
  float imageIndex = 0;
  float imageSpeed = 0;
  int32_t speedType = 0;
};

struct CLayerBackgroundElement : CLayerElementBase {
  static constexpr uint32_t kKind = LAYER_ELEMENT_BACKGROUND;
  LayerBackground* m_background = nullptr;  // owned
};

struct CLayerInstanceElement : CLayerElementBase {
  static constexpr uint32_t kKind = LAYER_ELEMENT_INSTANCE;
  int32_t m_instanceId = -1;
  CInstance* m_instance = nullptr;
};

// A legacy tile record as an old-tilemap element carries it.
struct LegacyTileRecord {
  int32_t x = 0, y = 0, background = -1, srcLeft = 0, srcTop = 0, width = 0, height = 0, depth = 0, id = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;  // RGB low 24 bits, alpha in the top byte
};

constexpr int32_t TILE_BLOCK_SIZE = 32;

struct LayerRoomTile {
  float x = 0, y = 0;
  int32_t background = -1;
  int32_t srcLeft = 0, srcTop = 0, width = 0, height = 0;
  float depth = 0;
  int32_t id = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1.0f;
  bool visible = true;
};

struct TileBlock {
  LayerRoomTile tiles[TILE_BLOCK_SIZE];
  int32_t used = 0;
  TileBlock* m_next = nullptr;
  TileBlock* m_prev = nullptr;
};

struct CLayerOldTilemapElement : CLayerElementBase {
  static constexpr uint32_t kKind = LAYER_ELEMENT_OLD_TILEMAP;
  LegacyTileRecord* m_tileList = nullptr;  // owned, m_tileListCount records
  int32_t m_tileListCount = 0;
  int32_t m_tileCount = 0;
  TileBlock* m_blocksHead = nullptr;
  TileBlock* m_blocksTail = nullptr;
  int32_t m_blockCount = 0;
};

struct CLayerSpriteElement : CLayerElementBase {
  static constexpr uint32_t kKind = LAYER_ELEMENT_SPRITE;
  int32_t m_spriteIndex = -1;
  float m_sequenceHeadPosition = 0;
  float m_sequenceHeadDirection = 1.0f;
  float m_imageIndex = 0;
  float m_imageSpeed = 1.0f;
  int32_t m_speedType = 0;
  float m_xscale = 1.0f, m_yscale = 1.0f;
  float m_angle = 0;
  uint32_t m_blend = 0xFFFFFFFFu;
  float m_alpha = 1.0f;
  float m_x = 0, m_y = 0;
};

struct CLayerTilemapElement : CLayerElementBase {
  static constexpr uint32_t kKind = LAYER_ELEMENT_TILEMAP;
  int32_t m_tileSet = -1;
  float m_x = 0, m_y = 0;
  int32_t m_width = 0, m_height = 0;
  float m_frame = 0;
  uint32_t* m_cells = nullptr;
  bool m_cellsOwned = false;  // false: the cells lie in the game data
  uint32_t m_mask = 0x7FFFFFFFu;
};

struct CLayerParticleElement : CLayerElementBase {
  static constexpr uint32_t kKind = LAYER_ELEMENT_PARTICLE;
  int32_t m_systemId = -1;
};

struct CLayerTileElement : CLayerElementBase {
  static constexpr uint32_t kKind = LAYER_ELEMENT_TILE;
  bool m_visible = true;
  int32_t m_spriteIndex = -1;
  float m_x = 0, m_y = 0;
  int32_t m_width = 0, m_height = 0;
  float m_xscale = 1.0f, m_yscale = 1.0f;
  float m_reserved = 0;
  uint32_t m_blend = 0xFFFFFFFFu;
  float m_alpha = 1.0f;
  int32_t m_srcLeft = 0, m_srcTop = 0;
};

struct CLayerSequenceElement : CLayerElementBase {
  static constexpr uint32_t kKind = LAYER_ELEMENT_SEQUENCE;
  int32_t m_sequenceIndex = -1;
  int32_t m_instanceId = -1;
  float m_speedScale = 1.0f;
  int32_t m_speedType = 0;
  float m_xscale = 1.0f, m_yscale = 1.0f;
  float m_angle = 0;
  uint32_t m_blend = 0xFFFFFFFFu;
  float m_alpha = 1.0f;
  float m_x = 0, m_y = 0;
  float m_headPosition = 0;
};

class CLayer {
 public:
  CLayer();
  ~CLayer();
  CLayer(const CLayer&) = delete;
  CLayer& operator=(const CLayer&) = delete;

  int32_t m_id = -1;
  int32_t m_depth = 0;
  float m_xOffset = 0, m_yOffset = 0;
  float m_hSpeed = 0, m_vSpeed = 0;
  bool m_visible = true;
  bool m_deleting = false;
  bool m_dynamic = false;
  const char* m_name = nullptr;
  bool m_nameOwned = false;  // false: null, in the game data or shared
  RValue m_beginScript;
  RValue m_endScript;
  int32_t m_shader = -1;
  CLayerElementBase* m_elementsHead = nullptr;
  CLayerElementBase* m_elementsTail = nullptr;
  int32_t m_elementCount = 0;
  CLayer* m_next = nullptr;
  CLayer* m_prev = nullptr;
  Layer_GCProxy* m_proxy = nullptr;  // made when a script value is a method
};

// The layers of one room: the depth-ordered list, the maps by id and the
// element cache.
struct RoomLayerList {
  CLayer* head = nullptr;
  CLayer* tail = nullptr;
  int32_t count = 0;
  std::unordered_map<int32_t, CLayer*> layerMap;
  std::unordered_map<int32_t, CLayerElementBase*> elementMap;
  std::unordered_map<int32_t, CLayerInstanceElement*> instanceElementMap;
  CLayerElementBase* cache = nullptr;
};

// ---------------------------------------------------------------------------
// Pools and ids

void Layers_InitPools();
// Element ids: the next one handed out (0 at program start).
int32_t Layer_NextElementId();
int32_t Layers_PeekNextElementId();
void Layers_SetHighestDataLayerId(int32_t id);
int32_t Layers_GetHighestDataLayerId();
// Program start: ids, the target room and the pools' contents reset (tests).
void Layers_ResetIds();

CLayer* Layer_NewLayer();
void Layer_FreeLayer(CLayer* layer);
CLayerElementBase* Layer_NewElement(uint32_t kind);
void Layer_FreeElement(CLayerElementBase* element);
CLayerParticleElement* Layer_NewParticleSystemElement();
CLayerSequenceElement* Layer_NewSequenceElement();
TileBlock* Layer_NewTileBlock();
void Layer_FreeTileBlock(TileBlock* block);
// Free items of each pool (for tests): layers, then element kinds 1..8, then tile blocks.
int32_t Layers_PoolFreeCount(int32_t which);

// ---------------------------------------------------------------------------
// Layers and elements

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name);
CLayer* Layer_CreateDynamic(CRoom* room, int32_t depth);
// Inserts a layer into the room's list by depth (after layers of equal depth)
// and the layer map.
void Layer_InsertIntoRoom(CRoom* room, CLayer* layer);
CLayer* Layer_FindById(CRoom* room, int32_t id);
CLayer* Layer_FindByName(CRoom* room, const char* name);  // ASCII case ignored
CLayer* Layer_FindAtDepth(CRoom* room, int32_t depth, bool dynamicOnly);
CLayerElementBase* Layer_FindElement(CRoom* room, int32_t elementId, CLayer** layerOut);
CLayerElementBase* Layer_FindElementInLayer(CLayer* layer, int32_t elementId);
CLayerElementBase* Layer_FindElementByName(CLayer* layer, const char* name);
void Layer_InsertElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool atEnd);
// Takes the element out of its layer's list only (no runtime teardown, no free).
void Layer_UnlinkElement(CLayer* layer, CLayerElementBase* element);
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool buildRuntime);
int32_t Layer_AddElementAt(CRoom* room, int32_t depth, CLayerElementBase* element, bool buildRuntime, bool create);
void Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance);
void Layer_RemoveElementById(CRoom* room, int32_t elementId, bool dropEmptyDynamic, bool destroyInstance);
void Layer_Destroy(CRoom* room, int32_t layerId);
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool allowMerge);
void Layer_MoveElement(CRoom* room, CLayerElementBase* element, CLayer* target);
void Layer_SetName(CLayer* layer, const char* name);
void Tilemap_Resize(CLayerTilemapElement* element, int32_t width, int32_t height);

// The room the layer built-ins work on: -1 the current room.
extern int32_t g_LayerTargetRoom;
CRoom* Layer_GetTargetRoom();

// ---------------------------------------------------------------------------
// Building, room start and end

// Builds a template room's layers from the layer list at `layerListOffset`
// of the room's entry base (0: none). False, with Room_LoadError() set, when
// a list, record or text does not fit the file.
bool Layers_BuildFromRoomData(CRoom* room, uint32_t layerListOffset);
void Layers_CopyFromRoom(CRoom* room, CRoom* source);
void Layers_RoomStart(CRoom* room);
void Layer_BuildElementRuntime(CRoom* room, CLayer* layer, CLayerElementBase* element);
void Layer_TearDownElementRuntime(CRoom* room, CLayerElementBase* element);
void Layer_CleanUpElements(CRoom* room);
void Layers_FreeAll(CRoom* room);
// A layer's saved-game block: written by Layer_SaveState; read back into a
// new layer of the room by Layers_LoadLayerState (false when the block is
// cut short or a count does not fit what is left; the whole elements read
// so far stay).
void Layer_SaveState(const CLayer* layer, IBuffer* buffer);
bool Layers_LoadLayerState(CRoom* room, IBuffer* buffer);
// Kept under the name the room code calls.
inline void Layers_Free(CRoom* room) { Layers_FreeAll(room); }
// The per-frame advance of layer offsets and animated elements.
void Layers_UpdateAnimatedElements(CRoom* room, double fps);

// ---------------------------------------------------------------------------
// Instances on layers

void Layer_AddInstance(CRoom* room, CInstance* instance);
void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
int32_t Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_RemoveInstanceById(CRoom* room, CLayer* layer, int32_t instanceId);
int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId);
void Layer_ReattachInstance(CRoom* room, CInstance* instance);
void Layer_InstanceActiveChanged(CRoom* room, CInstance* instance);
void Layer_GatherInactiveInstances(CLayer* layer);

// Layer scripts and the shared instance they run on.
void Layer_SetBeginScript(CLayer* layer, const RValue* value);
void Layer_SetEndScript(CLayer* layer, const RValue* value);
bool Layer_HasBeginScript(const CLayer* layer);
bool Layer_HasEndScript(const CLayer* layer);
extern CInstance* g_LayerScriptInstance;
void Layer_CreateScriptInstance();
void Layer_DestroyScriptInstance();

// For the built-in variable `layer`: the id of the instance's layer unless it
// was made for a depth (-1 then, or when it has none).
int32_t Layer_GetInstanceLayerForVariable(CInstance* instance);
// For assignments to `layer`: the instance leaves its layer, takes the id and
// goes to that layer when the room has it.
void Layer_SetInstanceLayerFromVariable(CInstance* instance, int32_t layerId);
void SequenceManager_AddRoomSequences(CRoom* room, uint32_t sequenceListOffset);
