// CRoom: one room of the game. A template room is a slot of the room table,
// filled once from its ROOM entry; a run-time room is built from a template by
// CRoom::Assign when the room is entered and is what the frame step, the
// drawing and the saved games work on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Files/Instance/Instance.h"
#include "Files/Instance/InstancePtrList.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Room/Room_Layers.h"
#include "Platform/EngineSettings.h"

class CCode;
class CPhysicsWorld;
struct IBuffer;

constexpr int32_t ROOM_BACKGROUND_COUNT = 8;

// Instance flag 0x80000: the instance sits in its room's inactive list.
constexpr uint32_t INSTANCE_FLAG_IN_INACTIVE_LIST = INSTANCE_FLAG_LOADED;

// Deletions in one phase from which the collision tree is dropped and rebuilt
// rather than updated one instance at a time.
constexpr int32_t ROOM_TREE_REBUILD_DELETIONS = 251;
constexpr int32_t ROOM_VIEW_COUNT = 8;

// A legacy background of a room.
struct RoomBackground {
  bool visible = false;
  bool foreground = false;
  int32_t index = -1;
  float x = 0, y = 0;
  bool tileX = true, tileY = true;
  float hspeed = 0, vspeed = 0;
  float xscale = 1.0f, yscale = 1.0f;
  int32_t blend = 0xFFFFFF;
  float alpha = 1.0f;

  void Reset() { *this = RoomBackground(); }
};

// A legacy view (also the view slots of layer mode).
struct RoomView {
  bool visible = false;
  float viewX = 0, viewY = 0, viewW = 640.0f, viewH = 480.0f;
  int32_t portX = 0, portY = 0, portW = 640, portH = 480;
  float angle = 0;
  int32_t hborder = 32, vborder = 32;
  int32_t hspeed = -1, vspeed = -1;
  int32_t followObject = -1;
  int32_t surfaceId = -1;  // -1: draw to the window
  int32_t cameraId = -1;   // layer mode

  // The reset values; the camera id is reset only in layer mode and the
  // surface id is kept.
  void Reset();
};

// A legacy tile of a run-time room.
struct RoomTile {
  float x = 0, y = 0;
  int32_t background = -1;
  int32_t srcLeft = 0, srcTop = 0;
  int32_t width = 0, height = 0;
  float depth = 0;
  int32_t id = 0;
  float xscale = 1.0f, yscale = 1.0f;
  int32_t blend = 0xFFFFFF;
  float alpha = 1.0f;
  bool visible = true;
};

// An instance record of a room (48 bytes in the data file). The code fields
// hold indices into the engine's code table (-1: no code).
struct RoomInstanceRecord {
  int32_t x = 0, y = 0;
  int32_t objectIndex = -1;
  int32_t id = 0;
  int32_t creationCode = -1;
  float xscale = 1.0f, yscale = 1.0f;
  float imageSpeed = 1.0f;
  int32_t imageIndex = 0;
  uint32_t colour = 0xFFFFFFFFu;
  float angle = 0;
  int32_t preCreateCode = -1;
};

// A tile record of a room (48 bytes in the data file).
struct RoomTileRecord {
  int32_t x = 0, y = 0;
  int32_t background = -1;
  int32_t srcLeft = 0, srcTop = 0;
  int32_t width = 0, height = 0;
  int32_t depth = 0;
  int32_t id = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;
};

// Record lists are shared between a template room and the rooms built from it
// unless a room owns its data; a change makes a new list (the old one stays
// with the rooms that share it).
using RoomInstanceRecords = std::vector<RoomInstanceRecord>;
using RoomTileRecords = std::vector<RoomTileRecord>;

// What a ROOM entry is read from: the loaded data file and its data version.
struct RoomFile {
  uint8_t* data = nullptr;
  uint64_t size = 0;
  int version = 0;  // V of the game header
};

// Size of a room's own blank entry (rooms made at run time).
constexpr uint32_t ROOM_BLANK_ENTRY_SIZE = 96;

class CRoom {
 public:
  CRoom();
  ~CRoom();
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;

  // Settings to their reset values, run-time content emptied.
  void Clear();
  // Fills a template room from its ROOM entry at `entryOffset` of the file.
  // Every offset and count is checked against the file; false (with
  // Room_LoadError() set) when the entry does not fit.
  bool LoadFromChunk(const RoomFile& file, uint32_t entryOffset);
  void SetName(const char* name);
  // A zeroed 96-byte entry of the room's own (speed 30, empty record lists).
  void InitBlankEntry();

  // Run time.
  void Assign(CRoom* source, bool clearFirst, bool buildInstances);
  CInstance* CreateInstance(float x, float y, int32_t objectIndex);
  CInstance* CreateInstanceDepth(float x, float y, float depth, int32_t objectIndex);
  CInstance* CreateInstanceLayer(float x, float y, CLayer* layer, int32_t objectIndex);
  void CopyInstance(CInstance* instance);
  int32_t AddInstanceData(float x, float y, int32_t objectIndex);
  void ClearInstanceData();
  void DeleteInstance(CInstance* instance);
  void DetachInstance(CInstance* instance);
  void RemoveInstance(CInstance* instance);
  void RemoveDeletedInstances();
  void UpdateActiveLists();
  void CleanUpPersistentInstances();

  // Legacy tiles.
  int32_t AddTile(const RoomTile& tile);
  int32_t AddTileData(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, float x,
                      float y, float depth, float xscale, float yscale, uint32_t colour);
  void ClearTileData();
  int32_t FindTile(int32_t id);
  int32_t FindTileAt(float depth, float x, float y) const;
  void DeleteTile(int32_t index);
  void DeleteTilesAt(float depth, float x, float y);
  void DeleteTileLayer(float depth);
  void HideTileLayer(float depth);
  void ShowTileLayer(float depth);
  void ShiftTileLayer(float depth, float dx, float dy);
  void SetTileLayerDepth(float depth, float newDepth);
  void SortTiles();
  void TileArray_SetLength(int32_t count);
  int32_t TileCount() const { return static_cast<int32_t>(m_tiles.size()); }
  // Writes a tile back at its index (an index out of range is ignored).
  void SetTileAt(int32_t index, const RoomTile& tile) {
    if (index >= 0 && index < TileCount()) m_tiles[static_cast<size_t>(index)] = tile;
  }

  void ScrollBackgrounds();
  void AddSequenceElement(int32_t elementId);
  void RemoveSequenceElement(int32_t elementId);

  // A layer with a given id (from room data or a test), inserted by depth.
  CLayer* AddLayer(int32_t id, int32_t depth, const char* name);

  // The room's block of a saved game (Files/Room/Room_SaveState.cpp). The
  // save refuses rooms with a physics world ("ERROR: game_save unavailable for
  // rooms using physics", nothing written). The load reads into a freshly
  // constructed room; false when the block is cut short or a count does not
  // fit what is left. With `enter` the instances join the id table and layers.
  bool SaveState(IBuffer* buffer);
  bool LoadState(IBuffer* buffer, bool enter);

  // Settings.
  int32_t m_tileLookup = -1;
  char* m_caption = nullptr;
  int32_t m_speed = 30;
  int32_t m_width = 640, m_height = 480;
  bool m_persistent = false;
  int32_t m_colour = 0xC0C0C0;
  bool m_showColour = true;
  RoomBackground* m_backgrounds[ROOM_BACKGROUND_COUNT] = {};
  bool m_viewsEnabled = false;
  bool m_clearBeforeViews = false;
  bool m_clearDisplayBuffer = false;
  RoomView* m_views[ROOM_VIEW_COUNT] = {};
  char* m_creationCodeText = nullptr;
  CCode* m_creationCode = nullptr;  // shared with the code table
  bool m_physicsWorld = false;
  int32_t m_gravityX = 0, m_gravityY = 0;
  float m_pixelsToMetres = 0;
  int32_t m_formatVersion = 0;  // R of the entry's flags word

  // Run-time content.
  RoomInstanceList m_Active;
  RoomInstanceList m_Deactive;
  // Set when instances were placed on the lists without the record of
  // pending activation changes (a loaded game): the next update walks both
  // lists instead of applying only the recorded changes.
  bool m_activationUnrecorded = false;
  std::vector<int32_t> m_createdIds;
  std::vector<RoomTile> m_tiles;
  std::vector<int32_t> m_sequenceElements;
  RoomLayerList m_layers;
  CPhysicsWorld* m_pPhysicsWorld = nullptr;

  // The entry: in the loaded file (m_pEntryBase is the file start) or a block
  // of the room's own (m_pEntryBase == m_pEntry). m_entryBaseSize bounds every
  // offset taken from the base.
  uint8_t* m_pEntry = nullptr;
  uint8_t* m_pEntryBase = nullptr;
  uint64_t m_entryBaseSize = 0;
  std::shared_ptr<RoomInstanceRecords> m_instanceRecords;  // null: the entry has none
  std::shared_ptr<RoomTileRecords> m_tileRecords;          // null: the entry has none
  char* m_pName = nullptr;
  bool m_ownsData = false;

 private:
  void FreeInstances(RoomInstanceList& list, bool active);
  // One instance between the lists, and a marked instance out of the room.
  void Reactivate(CInstance* instance);
  void Deactivate(CInstance* instance);
  void DeleteMarked(CInstance* instance);
  void LinkNewInstance(CInstance* instance, CLayer* layer);
  void BuildFromRecords(CRoom* source);
  // A blank entry of the room's own, shared with the rooms built from it.
  std::shared_ptr<uint8_t[]> m_entryBlock;
};

// The running room, its index and the new-room request (-1 none).
extern CRoom* g_RunRoom;
extern int32_t g_RoomIndex;
extern int32_t g_NewRoom;

// The persistent instances carried from the room left to the room entered
// (filled by Room_End, emptied by Room_Start) and one copied layer name (or
// null) per carried instance.
extern InstancePtrList g_CarriedPersistentInstances;
extern char** g_CarriedLayerNames;

// The last tile id given out; a new tile takes the next.
extern int32_t g_LastTileId;

// View and GUI defaults reset by Room_Init.
struct RoomDisplayDefaults {
  float portScaleX = 1.0f, portScaleY = 1.0f;
  float portOffsetX = 0, portOffsetY = 0;
  int32_t guiWidth = -1, guiHeight = -1;  // -1: the GUI follows the window size
  bool guiMaximised = false;
  float guiMaximiseOffsetX = 2147483648.0f, guiMaximiseOffsetY = 2147483648.0f;  // not set
  float guiMaximiseScaleX = 1.0f, guiMaximiseScaleY = 1.0f;
  bool guiFlag = false;
  // The size the application surface takes when it comes into use: the extent
  // of the first room's views (-1 until a room is entered), so that the room
  // and the GUI keep their scale when the window changes, full screen
  // included, before the first frame is drawn.
  int32_t appSurfaceUseWidth = -1, appSurfaceUseHeight = -1;
};
extern RoomDisplayDefaults g_RoomDisplay;

// Run-time rooms kept by the run loop (index for index with the room table:
// built the first time a room is entered, kept while it is persistent).
extern std::vector<CRoom*> g_RunTimeRooms;

// Frees an instance that left its room: out of the collector's container and
// its object table, then deleted.
void Room_FreeInstance(CInstance* instance);

// Hands the cameras the reader of the running room's size and view cameras
// (Files/Room/Room_Cameras.cpp); every room record made installs it.
void Room_InstallCameraReader();

// The text of the last room load failure, and the setter of it (always false).
const char* Room_LoadError();
bool Room_LoadFail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Advances the current room's layer offsets and animated elements (layer mode).
void Room_UpdateAnimatedElements();
// The step of an animated image: speed type 1 adds the speed per game frame,
// otherwise the speed is in frames per second (nothing when fps is 0); then
// the index wraps once by the frame count (when it is above 0).
float Room_AdvanceImage(float index, float speed, int32_t speedType, double fps, int32_t frameCount);
// The step of an animated tile set: frame + (1000000 / frame time) / fps,
// modulo the frames per tile; the frame stays when the frame time, the fps or
// the frames per tile is 0.
float Room_AdvanceTileFrame(float frame, int64_t frameTimeMicros, double fps, int32_t framesPerTile);
// The step of a sprite element's own sequence head: position + (sequence
// speed / d) * direction * element speed, d being the fps for speed type 0
// and 1 otherwise; the head stays when d is 0.
float Room_AdvanceSequenceHead(float position, float sequenceSpeed, int32_t speedType, double fps, float direction,
                               float elementSpeed);
