// CInstance: one object instance of a running room. A script object (kind 1)
// carrying the engine's per-instance state, its flags, the setters that keep
// derived state consistent, the id table and the room's depth-sorted list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "Files/Code/QBObject.h"
#include "Files/Object/Object.h"
#include "Platform/Hash.h"

class CObject;
class CPhysicsObject;
class CSkeletonInstance;
class CCode;
class CInstance;
class CRoom;
class InstanceIdTable;
struct IBuffer;

// Where an instance sits in one of the object instance lists (for removal
// without a walk).
struct ObjectListEntry {
  ObjectInstanceList* list;
  ObjectInstanceNode* node;
  int32_t packedAt;  // the instance's word in the list's packed places
};

// The object-list places of an instance, in the order they were taken: the usual
// two (its object's own list and its all-instances list) held in place, more
// (the lists of the object's ancestors) in a block of their own.
class ObjectListEntries {
 public:
  ObjectListEntries() = default;
  ~ObjectListEntries();
  ObjectListEntries(const ObjectListEntries&) = delete;
  ObjectListEntries& operator=(const ObjectListEntries&) = delete;

  bool empty() const { return m_count == 0; }
  uint32_t size() const { return m_count; }
  ObjectListEntry& operator[](uint32_t i) { return m_items[i]; }
  void push_back(const ObjectListEntry& entry);
  // Takes out entry i; the later ones move up.
  void erase(uint32_t i) {
    for (m_count--; i < m_count; i++) m_items[i] = m_items[i + 1];
  }

 private:
  static constexpr uint32_t kInPlace = 2;
  ObjectListEntry m_inPlace[kInPlace];
  ObjectListEntry* m_items = m_inPlace;
  uint32_t m_count = 0;
  uint32_t m_capacity = kInPlace;
};

// Instance flags.
constexpr uint32_t INSTANCE_FLAG_DELETED = 0x1;
constexpr uint32_t INSTANCE_FLAG_DEACTIVATED = 0x2;
constexpr uint32_t INSTANCE_FLAG_CREATED = 0x4;
constexpr uint32_t INSTANCE_FLAG_BBOX_DIRTY = 0x8;
constexpr uint32_t INSTANCE_FLAG_VISIBLE = 0x10;
constexpr uint32_t INSTANCE_FLAG_SOLID = 0x20;
constexpr uint32_t INSTANCE_FLAG_PERSISTENT = 0x40;
constexpr uint32_t INSTANCE_FLAG_DESTROYING = 0x80;
constexpr uint32_t INSTANCE_FLAG_SKIP_CREATE = 0x100;
constexpr uint32_t INSTANCE_FLAG_PRECISE_BBOX = 0x200;
constexpr uint32_t INSTANCE_FLAG_ON_LAYER = 0x400;
constexpr uint32_t INSTANCE_FLAG_TIMELINE_RUNNING = 0x800;
constexpr uint32_t INSTANCE_FLAG_TIMELINE_LOOPS = 0x1000;
constexpr uint32_t INSTANCE_FLAG_OUTSIDE_ROOM = 0x2000;
constexpr uint32_t INSTANCE_FLAG_PLAIN_DRAW = 0x4000;
constexpr uint32_t INSTANCE_FLAG_IN_COLLISION_TREE = 0x8000;
constexpr uint32_t INSTANCE_FLAG_MADE_BY_SEQUENCE = 0x10000;
constexpr uint32_t INSTANCE_FLAG_IN_SEQUENCE = 0x20000;
constexpr uint32_t INSTANCE_FLAG_OBJECT_CHANGED = 0x40000;
constexpr uint32_t INSTANCE_FLAG_LOADED = 0x80000;
// The flags that make an instance not live; written only by CInstance::SetLifeFlags.
constexpr uint32_t INSTANCE_LIFE_FLAGS = INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED;

constexpr int32_t INSTANCE_ALARM_COUNT = 12;
constexpr int32_t INSTANCE_ID_FIRST = 100000;

// Path and timeline state, made on first need.
struct PathAndTimelineState {
  int32_t pathIndex = -1;
  float pathPosition = 0;
  float pathPositionPrevious = 0;
  float pathSpeed = 0;
  float pathScale = 1.0f;
  float pathOrientation = 0;
  int32_t pathEndAction = 0;
  float pathStartX = 0;
  float pathStartY = 0;
  int32_t timelineIndex = -1;
  float timelinePositionPrevious = 0;
  float timelinePosition = 0;
  float timelineSpeed = 1.0f;
};

// An intrusive link {next, previous, owning list}; points at itself unlinked.
struct InstanceLink {
  InstanceLink* next;
  InstanceLink* prev;
  void* owner;
  void Reset() {
    next = prev = this;
    owner = nullptr;
  }
};

// A room's instance list: ascending sort depth, equal depths in insertion order.
// `runs` indexes the last instance of each depth so that a sorted insert
// needs no walk; it is built on demand and dropped when the list is not
// kept sorted (appends, NaN depths).
struct RoomInstanceList {
  CInstance* first = nullptr;
  CInstance* last = nullptr;
  int32_t count = 0;
  std::map<float, CInstance*>* runs = nullptr;

  RoomInstanceList() = default;
  ~RoomInstanceList() { delete runs; }
  RoomInstanceList(const RoomInstanceList&) = delete;
  RoomInstanceList& operator=(const RoomInstanceList&) = delete;
  // Forgets every instance (they are not touched).
  void Reset() {
    first = last = nullptr;
    count = 0;
    delete runs;
    runs = nullptr;
  }
};

class CInstance : public QBObjectBase {
 public:
  CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObject);
  ~CInstance() override;
  CInstance(const CInstance&) = delete;
  CInstance& operator=(const CInstance&) = delete;
  // Records come from the instance record slabs (Files/Instance/InstanceRecords.h).
  static void* operator new(size_t size);
  static void operator delete(void* record);

  // The collector: the sequence instance is kept alive; PreFree (main
  // thread) takes the instance out of every engine list; Free and
  // FreeDeferred release the slots and delete the instance.
  void Mark(uint32_t* markBits, int bitCount) override;
  void PreFree() override;
  void Free(bool keepMap) override;
  void FreeDeferred(bool keepMap, GCDeferredLists* lists) override;

  bool IsLive() const { return (m_instFlags & INSTANCE_LIFE_FLAGS) == 0; }
  // The one writer of the deleted and deactivated flags: sets those of `mask`
  // as they are in `values` (other bits are ignored) and tells the packed
  // places of the instance's object lists whether it is live now.
  void SetLifeFlags(uint32_t mask, uint32_t values);

  // Getters.
  float GetImageIndex();
  int32_t GetImageNumber() const;
  int32_t GetAlarm(int32_t i) const { return (i >= 0 && i < INSTANCE_ALARM_COUNT) ? m_alarms[i] : -1; }
  PathAndTimelineState* GetPathState();  // made on demand

  // Setters.
  void SetPosition(float x, float y);
  void SetImageAngle(float a);
  void SetImageXScale(float s);
  void SetImageYScale(float s);
  void SetImageIndex(float i);
  void SetSpriteIndex(int32_t sprite);
  void SetMaskIndex(int32_t mask);
  void SetAlarm(int32_t i, int32_t value);
  void SetSpeed(float s);
  void SetDirection(float d);
  void SetHSpeed(float h);
  void SetVSpeed(float v);
  void SetPathPosition(float p);
  void SetPathPositionPrevious(float p);
  void SetPathIndex(int32_t i) { GetPathState()->pathIndex = i; }
  void SetPathSpeed(float s) { GetPathState()->pathSpeed = s; }
  void SetPathScale(float s) { GetPathState()->pathScale = s; }
  void SetPathOrientation(float o) { GetPathState()->pathOrientation = o; }
  void SetPathEndAction(int32_t a) { GetPathState()->pathEndAction = a; }
  void SetPathStartX(float x) { GetPathState()->pathStartX = x; }
  void SetPathStartY(float y) { GetPathState()->pathStartY = y; }
  // Makes the path-and-timeline state when missing and sets only its timeline index.
  int32_t SetTimelineIndex(int32_t i) {
    GetPathState()->timelineIndex = i;
    return i;
  }
  void SetDeactivated(bool on);

  void SetObjectIndex(int32_t index, bool addToObject);
  void ChangeObject(int32_t index);
  void CopyFrom(CInstance* source, bool addToObject);
  void Unlink();
  void Relink();

  // hspeed and vspeed from direction and speed; direction and speed from
  // hspeed and vspeed.
  void UpdateSpeeds();
  void UpdateDirection();
  // The bounding box is out of date; the collision tree is told.
  void MarkBoundingBoxDirty();

  // Motion (Files/Instance/Instance_Motion.cpp): the friction and gravity
  // step, motion_add, starting a path (index -1 ends it) and one step along
  // it; AdvancePath is true when an end was reached with a non-zero speed.
  void ApplyFrictionGravity();
  void AddMotion(float direction, float speed);
  void StartPath(int32_t pathIndex, float speed, float scale, float orientation, bool relative, int32_t endAction);
  bool AdvancePath();

  // The saved-game record (Files/Instance/Instance_Save.cpp). Deserialise is
  // false when the buffer ended before the record did.
  void Serialise(IBuffer* buffer);
  bool Deserialise(IBuffer* buffer, bool joinObjectLists);

  // Collision geometry (Files/Collision/InstanceCollision.cpp). Coordinates are
  // room pixels; precise also consults the sprite's collision mask.
  void ComputeBoundingBox(bool tellTree);
  bool CollisionPoint(float x, float y, bool precise);
  bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionInstance(CInstance* other, bool precise, bool refreshBoxes);
  // The physics body from the object's physics shape, in the room's world
  // (Files/Collision/InstancePhysicsBody.cpp); Reset destroys it and makes
  // it again when the object uses physics.
  void CreatePhysicsBody(CRoom* room);
  void ResetPhysicsBody(CRoom* room);
  // The sprite whose mask collides: mask_index when >= 0, else sprite_index.
  int32_t CollisionSpriteIndex() const { return m_maskIndex >= 0 ? m_maskIndex : m_spriteIndex; }

  // The fields the collision phase reads for every queued instance (object,
  // flags, sprite and mask, box, position and image transform, the tree's
  // rectangle, the queue links) lie together at the front, so that a walk
  // over thousands of instances touches few cache lines of each.
  CObject* m_pObject = nullptr;
  uint32_t m_instFlags = 0;
  // The gather pass that last collected this instance (keeps walks distinct),
  // and where that pass put it; beside the flags, which every gathering reads.
  uint32_t m_gatherMark = 0;
  int32_t m_gatherPosition = 0;
  int32_t m_id = 0;
  // The instance's node in its own object's all-instances list, on the line
  // of the flags (walks that want only live instances read the list's packed
  // places instead). The node of the object's own list lies with the colder
  // fields. A node not on a list has no instance.
  ObjectInstanceNode m_allNode = {nullptr, nullptr, nullptr};
  int32_t m_objectIndex = 0;
  int32_t m_spriteIndex = -1;
  // The collision pass that last tested this instance, and its place in
  // that pass's queue; on the line of the object, so that the collision
  // phase reads one line of each instance its searches find.
  int32_t m_lastCollisionPass = -1;
  int32_t m_collisionRank = 0;
  int32_t m_maskIndex = -1;
  int32_t m_bboxLeft = 0, m_bboxTop = 0, m_bboxRight = 0, m_bboxBottom = 0;
  // The rectangle the collision tree holds for it while flag 0x8000 is set.
  int32_t m_treeLeft = 0, m_treeTop = 0, m_treeRight = 0, m_treeBottom = 0;
  int32_t m_treeEntry = -1;  // the tree's handle of that entry
  float m_x = 0, m_y = 0, m_xprevious = 0, m_yprevious = 0;
  float m_imageIndex = 0, m_imageXScale = 1.0f, m_imageYScale = 1.0f, m_imageAngle = 0;
  float m_hspeed = 0, m_vspeed = 0;
  InstanceLink m_links[3];
  uint64_t m_creationStamp = 0;
  CPhysicsObject* m_physicsBody = nullptr;  // owned
  CSkeletonInstance* m_skeleton = nullptr;  // owned (Files/Animation/SkeletonInstance.h)
  QBObjectBase* m_sequenceInstance = nullptr;
  float m_headPosition = 0, m_headPositionPrevious = 0, m_headDirection = 1.0f;
  float m_imageSpeed = 1.0f, m_imageAlpha = 1.0f;
  uint32_t m_imageBlend = 0xFFFFFF;
  float m_xstart = 0, m_ystart = 0, m_direction = 0, m_speed = 0, m_friction = 0, m_gravityDirection = 270.0f,
        m_gravity = 0;
  int32_t m_alarms[INSTANCE_ALARM_COUNT];
  PathAndTimelineState* m_pathState = nullptr;
  CCode* m_creationCode = nullptr;
  CCode* m_preCreateCode = nullptr;
  CObject* m_pPreviousObject = nullptr;
  int32_t m_layerId = -1;
  int16_t m_reserved16 = 2;
  CInstance* m_pNext = nullptr;  // room list
  CInstance* m_pPrev = nullptr;
  // The instance's place in its room list: labels rise along the list, so
  // that instances gathered from anywhere go back into list order by sorting
  // their labels (InstanceList_SortByPlace).
  uint64_t m_listPlace = 0;
  float m_depth = 0;
  float m_sortDepth = 0;
  float m_knownFrameCount = -1.0f;
  int32_t m_reservedWord = -1;
  // How often the instance stands on each deferred-change list (activation,
  // object change, depth change; Files/Instance/Instance_Deferred.h).
  int32_t m_deferredRecords[3] = {0, 0, 0};
  // The pass of the deletion list that holds the instance (0: none).
  uint32_t m_deletionPass = 0;
  // The object-list nodes that hold this instance.
  ObjectListEntries m_objectNodes;
  ObjectInstanceNode m_ownNode = {nullptr, nullptr, nullptr};
  // How many entries of the id table hold the instance: leaving a table that
  // holds it no more (freeing after removal from the room) is no search.
  int32_t m_idEntries = 0;
  // PreFree ran: the destructor (possibly on the collector thread) leaves the lists alone.
  bool m_preFreed = false;

 private:
  void UpdatePlainDrawFlag();
  void TakeObjectSettings(CObject* object);
};

// Instance-by-id table (Files/Instance/InstanceIdTable.h).
void InstanceTable_Init();
void InstanceTable_Free();
InstanceIdTable* InstanceTable();
CInstance* Instance_Find(int32_t id);
void Instance_Register(CInstance* instance);
void Instance_Unregister(CInstance* instance);
// Shutdown: every instance of the id table is removed and deleted.
void Instance_DeleteAll();

// The event-phase counter; instances record it at creation.
extern uint64_t g_EventStepCounter;

void InstanceList_InsertSorted(RoomInstanceList* list, CInstance* instance);
void InstanceList_Remove(RoomInstanceList* list, CInstance* instance);
void InstanceList_Append(RoomInstanceList* list, CInstance* instance);
// Puts instances of one room list in the order they stand on it (duplicates
// end up side by side).
void InstanceList_SortByPlace(CInstance** instances, int32_t count);

// The instance's skeleton state, made on first use when its sprite is a
// skeleton sprite with data (null otherwise); freed with FreeSkeleton
// (Files/Instance/Instance_Skeleton.cpp).
CSkeletonInstance* Instance_GetSkeletonAnimation(CInstance* instance);
void Instance_FreeSkeleton(CInstance* instance);
// An instance copy takes a copy of the source's skeleton state.
void Instance_CloneSkeleton(CInstance* instance, CInstance* source);
// Hands the skeleton code the reader of an instance's skeleton state and
// sprite; every instance record made installs it.
void Instance_InstallSkeletonReader();
