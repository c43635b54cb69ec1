// The six pools that own the ds containers. Scripts hold a per-kind index:
// list 0 and map 0 are different containers. A freed index is reused, the
// lowest first; a pool's count never drops while the game runs.
//
// The map pool and every map are guarded by DsMutex (maps are made and filled
// by asynchronous producers on other threads); the other pools belong to the
// main thread.
#pragma once

#include <cstdint>

#include "Files/Support/Support_Data_Structures.h"

class CDS_List;
class CDS_Map;
class CDS_Grid;
class CDS_Stack;
class CDS_Queue;
class CDS_Priority;

// The message of every lookup of an index that names no live container.
constexpr const char* kDsMissingText = "Data structure with index does not exist.";

// Quiet lookups: the container, or null for an index outside the pool or a
// freed slot. Maps are read under DsMutex.
CDS_List* DS_List(int32_t index);
CDS_Map* DS_Map(int32_t index);
CDS_Grid* DS_Grid(int32_t index);
CDS_Stack* DS_Stack(int32_t index);
CDS_Queue* DS_Queue(int32_t index);
CDS_Priority* DS_Priority(int32_t index);

// Lookups for built-ins and engine callers: a missing container reports
// "Data structure with index does not exist." and gives null.
CDS_List* DsList_Get(int32_t index);
CDS_Map* DsMap_Get(int32_t index);  // quiet, as the engine's map readers expect
CDS_Grid* DsGrid_Get(int32_t index);
CDS_Stack* DsStack_Get(int32_t index);
CDS_Queue* DsQueue_Get(int32_t index);
CDS_Priority* DsPriority_Get(int32_t index);
CDS_Map* DsMap_GetOrReport(int32_t index);

// Slot allocation (lowest free index, else a new one; growth by 16 slots).
int32_t DS_AllocListSlot();
int32_t DS_AllocMapSlot();  // under DsMutex

// Creation; each returns the new index.
int32_t DsList_Create();
int32_t DsMap_Create(int32_t bucketCount = 256);  // under DsMutex
int32_t DS_CreateGrid(int32_t width, int32_t height);
int32_t DS_CreateStack();
int32_t DS_CreateQueue();
int32_t DS_CreatePriority();
// Puts a container made and filled by the caller into the lowest free slot
// (the pool owns it from then on); its index. The map under DsMutex.
int32_t DS_AddList(CDS_List* list);
int32_t DS_AddMap(CDS_Map* map);

// Destruction by index. An index outside the pool reports the missing text;
// a freed slot is quiet for lists and maps and reported for the other kinds.
// Lists and maps destroy the nested containers their marked values name.
void DsList_Destroy(int32_t index);
void DsMap_Destroy(int32_t index);
void DsGrid_Destroy(int32_t index);
void DsStack_Destroy(int32_t index);
void DsQueue_Destroy(int32_t index);
void DsPriority_Destroy(int32_t index);
// Destroys the map in a live slot and answers true; false, and no report,
// for any other index.
bool DS_DestroyMapIfLive(int32_t index);
// The same, only when the slot still holds the map of that serial (a slot
// freed and taken again by a new map keeps the new one).
bool DS_DestroyMapIfHeld(int32_t index, uint64_t serial);
// The serial of the map in the slot; 0 when there is none.
uint64_t DS_MapSerial(int32_t index);

// Engine helpers of lists (a bad index reports the missing text).
void DsList_AddInt64(int32_t list, int64_t value);
// Appends the map index as a real marked as a nested map.
void DsList_AddMap(int32_t list, int32_t map);
void DsList_Clear(int32_t list);

// Engine helpers of maps, each under DsMutex; a bad map index reports the
// missing text; a key already present leaves the map unchanged.
bool DsMap_AddDouble(int32_t map, const char* key, double value);
bool DsMap_AddInt(int32_t map, const char* key, int32_t value);
bool DsMap_AddInt64(int32_t map, const char* key, int64_t value);
bool DsMap_AddString(int32_t map, const char* key, const char* value);
// The list index as a real marked as a nested list; "Invalid list index for
// value" when no list lives there.
bool DsMap_AddList(int32_t map, const char* key, int32_t list);
void DsMap_Clear(int32_t map);
// False for a null key, an index outside the pool or a freed slot; otherwise
// adds (string key, real) and answers true, also when the key was present.
bool DsMap_AddRealByIndex(int32_t map, const char* key, double value);
// A new map of 256 buckets with n triples (const char* key, double real,
// const char* value text or null): the text when given, else the real; a
// repeated key keeps its first value. The map is built first and published
// under DsMutex, so any thread may call it. Returns the index.
int32_t DsMap_CreateWithPairs(int32_t n, ...);

// The map callbacks handed to extensions: under DsMutex, (string key, value);
// true when added. An index that names no map gives false.
bool Extension_DsMapAddString(int32_t map, const char* key, const char* value);
bool Extension_DsMapAddDouble(int32_t map, const char* key, double value);

// The text of a string value with text; "" for every other value.
const char* Value_StringOrEmpty(const RValue* value);

// Queue helpers of the platform services' queued calls: a negative index does
// nothing (Dequeue) or gives 0 (Size); out becomes undefined when the queue
// is empty.
void DsQueue_Dequeue(int32_t queue, RValue* out);
int32_t DsQueue_Size(int32_t queue);

// Counts of live containers (debug_event "ResourceCounts").
int32_t DS_CountLists();
int32_t DS_CountMaps();
int32_t DS_CountGrids();
int32_t DS_CountStacks();
int32_t DS_CountQueues();
int32_t DS_CountPriorities();
// A pool's slot array (entries may be null) and its count.
CDS_Stack** DS_GetStackPool(int32_t* count);
CDS_Queue** DS_GetQueuePool(int32_t* count);
CDS_Priority** DS_GetPriorityPool(int32_t* count);
CDS_Grid** DS_GetGridPool(int32_t* count);

// At game end: every container of every pool destroyed, every slot empty
// (counts kept, so indices start again at 0), async_load -1.
void DS_FreeAll();

// The registrar of the ds built-ins (Function_Data_Structures.cpp), and the
// choice of the checked (true) or unchecked grid accessors behind
// "ds_grid_get" and "ds_grid_set".
void DS_RegisterFunctions();
void DS_SelectGridAccessors(bool checked);
