// The generational collector: object table, four generations, the write
// barrier and remembered sets, marking, sweeping, promotion, and the hooks
// that engine code and compiled code call.
#pragma once

#include <atomic>
#include <cstdint>

class QBObjectBase;
struct RValue;

// ---------------------------------------------------------------------------
// Hooks of engine and compiled code.

void GC_WriteBarrier(QBObjectBase* container, QBObjectBase* stored);
QBObjectBase* GC_PushRoot(QBObjectBase* object);
QBObjectBase* GC_PeekRoot();
void GC_PopRoot();
// The barrier-container stack itself, for code that reads its top inline
// (what GC_PeekRoot gives: the newest entry, null when it is empty).
extern QBObjectBase** g_GCRootStack;
extern int g_GCRootStackCount;
void GC_PushMark(QBObjectBase* object, bool root);
void GC_MarkValue(const RValue* value);
// GC_MarkValue for each of `count` consecutive values (an array's elements).
void GC_MarkValues(const RValue* values, int64_t count);
int ObjectTable_Add(QBObjectBase* object);

// Pops one barrier container on scope exit.
struct GCRootScope {
  explicit GCRootScope(QBObjectBase* o) { GC_PushRoot(o); }
  ~GCRootScope() { GC_PopRoot(); }
  GCRootScope(const GCRootScope&) = delete;
  GCRootScope& operator=(const GCRootScope&) = delete;
};

// ---------------------------------------------------------------------------
// Collections.

constexpr int GC_GENERATIONS = 4;

// The frame step: -1 collects the generation chosen by the previous frame.
int GC_Frame(int request);
// One collection; returns the elapsed microseconds (0 when generation > 3).
int64_t GC_Collect(int generation, int frame, bool withEngineRoots);
// A full collection whatever the automatic setting, then waits for the thread
// and processes the deferred lists.
void GC_CollectAll();
// gc_collect: the next GC_Frame collects generation 3, even with automatic collection off.
void GC_RequestCollect();
// The loader's set-up: the global object (slotCount slots, generation 3), the
// object container in its "ObjectContainer" property, generation 3's
// remembered set, and the collector thread.
QBObjectBase* GC_CreateGlobalObject(int slotCount);
// The end of a game pass: a full collection, the global object and the
// container freed and forgotten, every pooled object deleted.
void GC_EndGamePass();
// Frees every object in the table, reachable or not (tear-down and tests), then GC_Reset.
void GC_FreeAllObjects();
// Frees one object now (out of the table, "dispose" for plain objects, then
// Free and back to its free list or deleted).
void GC_FreeObject(QBObjectBase* object, bool keepMap);
void GC_RemoveFromRememberedSets(QBObjectBase* object);

void GCGeneration_AddRemembered(int generation, QBObjectBase* object);
void GCGeneration_Remove(int generation, QBObjectBase* object);
bool GCGeneration_IsRemembered(int generation, QBObjectBase* object);
void GCGeneration_ExtendRange(int generation, int index);
void GCGeneration_CompactRememberedSet(int generation);
// Objects rooted in the next collection of a generation (emptied by it).
void GCGeneration_AddRoot(int generation, QBObjectBase* object);

void GC_Reset();
// Waits for the thread, processes the deferred lists, stops the thread (so
// that nothing it reads is torn down under it) and forgets the global object.
void GC_Shutdown();
// Static set-up: the four generation records, and the object table. The
// collector's tear-down stops the thread.
void GC_StaticSetup();
void GC_StaticTearDown();
void ObjectTable_StaticSetup();
void GC_Finalize();

// Settings.
extern bool g_GCEnabled;          // the collector is on (fixed in this build)
extern bool g_GCAutoCollect;      // automatic collection (gc_enable)
extern bool g_GCCallDispose;      // "dispose" before freeing (fixed in this build)
extern bool g_ScriptObjectLibrary;  // script object library switch of the game header
// Auxiliary instances that engine code uses as self outside every room; rooted
// by each collection while a room runs (null when absent).
extern QBObjectBase* g_GCLayerScriptInstance;
extern QBObjectBase* g_GCCameraScriptInstance;
extern QBObjectBase* g_GCDebuggerInstance;
extern bool g_GCRoomRunning;

// The "dispose" call for a plain object about to be freed: receives the
// object and the callable value found under "dispose". The interpreter
// installs one that runs script methods; the default runs native routines.
using GCDisposeCaller = void (*)(QBObjectBase* self, RValue* method);
void GC_SetDisposeCaller(GCDisposeCaller caller);
// The callable "dispose" of a plain object (through its prototype chain), or null.
RValue* GC_FindDispose(QBObjectBase* object);

// Eager test mode: every GC_Frame and every GC_SafePoint collects generation 0
// (whatever the automatic setting says), and every 8th such collection is of
// generation 2 so that survivors age into the older generations. A store that
// misses its write barrier then loses its object at the next collection.
// The environment variable TESSARO_GC_EAGER=1 turns it on at start.
void GC_SetEagerMode(bool on);
// A point where no object is held only by native locals; collects in eager mode.
void GC_SafePoint();

// Statistics (gc_get_stats).
struct GCStats {
  int64_t touched;
  int64_t collected;
  int64_t traversalTime;
  int64_t collectionTime;  // the thread's last freeing time
  int32_t frame;
  int32_t generationCollected;
  bool collectedThisFrame;
  int32_t objectsInGeneration[GC_GENERATIONS];
};
void GC_GetStats(GCStats* out);
// Introspection for tests and tools.
int GC_ObjectCount();
int GC_TableCapacity();
QBObjectBase* GC_TableEntry(int index);
int GC_NextTarget();
uint32_t GC_MarkPass();
bool GC_IsLive(const QBObjectBase* object);

// ---------------------------------------------------------------------------
// Collector thread and deferred freeing.

// What the collector thread hands back for the main thread to release.
struct GCDecRefEntry {
  RValue* value;
  uint8_t isCell;  // 1: the value is a slot cell, recycled afterwards; 2: a carrier, freed afterwards
};
struct GCDeferredLists {
  RValue* cellHead;
  RValue* cellTail;
  GCDecRefEntry* decRefs;
  int decRefCapacity;
  int decRefCount;
  QBObjectBase** arrays;
  int arrayCapacity;
  int arrayCount;
};

void GCDeferred_AddCell(GCDeferredLists* lists, RValue* cell);
void GCDeferred_AddDecRef(GCDeferredLists* lists, RValue* value, bool isCell);
// A value moved into a block of its own (MEM_ALLOC) for the release: the block is freed after it.
void GCDeferred_AddDecRefCarrier(GCDeferredLists* lists, RValue* carrier);
void GCDeferred_AddArray(GCDeferredLists* lists, QBObjectBase* array);
// Releases a value onto the lists: strings and arrays go on the decrement
// list, anything else is released now.
void GCDeferred_ReleaseValue(GCDeferredLists* lists, RValue* value, bool isCell);

void GC_StartThread();
// Stops and joins the thread (process exit and tests); the deferred lists are processed.
void GC_StopThread();
bool GC_ThreadRunning();
void GC_WaitForThread();
void GC_ProcessDeferred();
void GC_FreeObjectDeferred(QBObjectBase* object, bool keepMap, GCDeferredLists* lists);

// Multithreaded freeing: the requested switch ("MultithreadGCOn"/"Off") takes
// effect at the next collection.
extern bool g_GCMultithreadRequested;
extern bool g_GCMultithreadActive;
// Frames per second used to pace the thread (the frame timer's value).
extern std::atomic<int> g_GCThreadFPS;

// Internal handover between a collection and the thread.
void GCThread_AddToBatch(QBObjectBase* object);
void GCThread_HandOver();
// Without multithreaded freeing: frees the batch here and processes the lists.
void GCThread_FreeBatchNow();
int64_t GCThread_FreeingTime();
int32_t GCThread_RequestCount();
int32_t GCThread_DoneCount();
