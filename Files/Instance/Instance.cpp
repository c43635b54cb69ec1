// CInstance: construction, setters, object changes, copying and the id table.
#include "Files/Instance/Instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Animation/SkeletonInstance.h"
#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/GCInternal.h"
#include "Files/Code/VariableNames.h"
#include "Files/Collision/CollisionTree.h"
#include "Files/Instance/InstanceIdTable.h"
#include "Files/Instance/InstanceRecords.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/Object.h"
#include "Files/Physics/PhysicsObject.h"
#include "Files/Room/Room.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/EngineSettings.h"

// Builds, changes, copies and tears down instances, and keeps each one consistent with the
// structures that point at it: the object lists, the collision tree, the id table and the
// depth-sorted room list. Setters write a field and then refresh what depends on it, such as the
// bounding-box flag or the speed components. An object change comes in two steps: ChangeObject
// switches the object at once, and Relink later moves the instance between object lists. Teardown
// runs through PreFree or the destructor, and a flag on the instance keeps the list work from
// being done twice. The id table and the shared prototype are file-wide state, both made on
// demand.
uint64_t g_EventStepCounter = 0;

namespace {

InstanceIdTable* s_idTable = nullptr;

constexpr const char* kInstanceClass = "[[Instance]]";
QBObjectBase* s_prototype = nullptr;
int s_prototypeSlot = -1;

// The prototype every instance shares: a method object of class
// "[[Instance]]", kept alive by the object container; made again when the
// collector has freed it (a new game pass).
QBObjectBase* InstancePrototype() {
  // The order of the tests matters: the class is read only after the object table has confirmed
  // that the slot still holds this pointer, so a freed prototype is not dereferenced. The class
  // test then rejects another object that came to the same address and slot.
  if (s_prototype && s_prototypeSlot >= 0 && GC_TableEntry(s_prototypeSlot) == s_prototype &&
      s_prototype->m_class == kInstanceClass)
    return s_prototype;
  s_prototype = QBObjectBase_CreateMethodObject();
  s_prototype->m_class = kInstanceClass;
  // The slot is remembered because the next call looks the prototype up by it.
  s_prototypeSlot = s_prototype->m_slot;
  return s_prototype;
}

}  // namespace

// ---------------------------------------------------------------------------
// Records and their object-list places

void* CInstance::operator new(size_t size) { return InstanceRecords_Take(size); }
// Also reached by the `delete this` in Free and FreeDeferred: once the destructor is done, the
// record goes back to where operator new took it.
void CInstance::operator delete(void* record) { InstanceRecords_Give(record); }

ObjectListEntries::~ObjectListEntries() {
  // Up to two entries live inside the object itself and have no block to free.
  if (m_items != m_inPlace) MEM_FREE(m_items);
}

// Capacity doubles when full, so it goes 2, 4, 8: the third entry is the first to need a block.
// The array does not move back in place after erasures.
void ObjectListEntries::push_back(const ObjectListEntry& entry) {
  if (m_count == m_capacity) {
    const uint32_t capacity = m_capacity * 2;
    auto* items = static_cast<ObjectListEntry*>(MEM_ALLOC(sizeof(ObjectListEntry) * capacity));
    std::memcpy(static_cast<void*>(items), m_items, sizeof(ObjectListEntry) * m_count);
    // The old items are released only after they were copied, and only when they were a block; the
    // in-place array is part of the instance record.
    if (m_items != m_inPlace) MEM_FREE(m_items);
    m_items = items;
    m_capacity = capacity;
  }
  m_items[m_count++] = entry;
}

// ---------------------------------------------------------------------------
// Construction

CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObject)
    : QBObjectBase(g_InstanceVariableCount, VALUE_UNSET) {
  Instance_InstallSkeletonReader();  // skeletons are posed for instances from the first one on
  // The alarm array has no initialiser in the class, so it must be filled here; -1 is also what
  // GetAlarm answers for an index out of range.
  for (int32_t& a : m_alarms) a = -1;
  for (InstanceLink& l : m_links) l.Reset();
  m_creationStamp = g_EventStepCounter;
  // Sets mask, depth, object flags and sprite from the object. With addToObject false the instance
  // gets all of these but stands on no object list.
  SetObjectIndex(objectIndex, addToObject);
  m_x = x;
  m_y = y;
  m_id = id;
  m_imageIndex = 0;
  m_imageSpeed = 1.0f;
  m_imageXScale = m_imageYScale = 1.0f;
  m_imageAngle = 0;
  m_imageAlpha = 1.0f;
  m_imageBlend = 0xFFFFFF;
  m_xstart = m_xprevious = x;
  m_ystart = m_yprevious = y;
  m_hspeed = m_vspeed = m_speed = m_direction = m_friction = m_gravity = 0;
  m_gravityDirection = 270.0f;
  m_layerId = -1;
  // Set directly, without UpdatePlainDrawFlag, because the image values assigned above are exactly
  // the ones that count as plain.
  m_instFlags |= INSTANCE_FLAG_PLAIN_DRAW;
  ObjectTable_Add(this);
  m_kind = OBJECT_KIND_INSTANCE;
  m_prototype = InstancePrototype();
  GC_WriteBarrier(this, m_prototype);
}

CInstance::~CInstance() {
  // An instance deleted without PreFree, as Instance_DeleteAll does, leaves the engine's lists
  // here. After PreFree this part must be skipped, since the destructor may then run away from the
  // main thread; only state owned by the instance is released below.
  if (!m_preFreed) {
    PhysicsObject_Release(this);
    Unlink();
    Instance_Unregister(this);
    if (m_slot >= 0) GC_ForgetObject(this);
  }
  delete m_pathState;
  m_pathState = nullptr;
  // Only the pointer is dropped: the sequence instance is a collected object that Mark keeps
  // alive, not one owned here.
  m_sequenceInstance = nullptr;
  Instance_FreeSkeleton(this);
}

void CInstance::Mark(uint32_t* markBits, int bitCount) {
  // When MarkBase returns false, the sequence instance is not pushed either.
  if (!MarkBase(markBits, bitCount)) return;
  if (m_sequenceInstance) GC_PushMark(m_sequenceInstance, false);
}

// Does the list work of the destructor ahead of time. Unlink needs m_pObject to find the lists and
// Unregister needs m_id, so the object pointer is cleared only after both, and the flag that
// silences the destructor is set last.
void CInstance::PreFree() {
  PhysicsObject_Release(this);
  Unlink();
  Instance_Unregister(this);
  m_pObject = nullptr;
  m_preFreed = true;
}

void CInstance::Free(bool keepMap) {
  // A direct Free may come without a PreFree, so the instance leaves the lists here first. Nothing
  // may touch the instance after this method, as it ends by deleting it.
  if (!m_preFreed) PreFree();
  QBObjectBase::Free(keepMap);
  delete this;
}

void CInstance::FreeDeferred(bool keepMap, GCDeferredLists* lists) {
  // Unlike Free, this does not call PreFree itself. PreFree must have run before, or the
  // destructor would do the list work on the thread that calls this.
  QBObjectBase::FreeDeferred(keepMap, lists);
  delete this;
}

void CInstance::Unlink() {
  Instance_ForgetDeferred(this);
  CollisionTree_RemoveInstance(this);
  // During a pending object change the lists are still the previous object's.
  // Without list records the object's lists were already emptied (and the
  // object may be gone): nothing to leave.
  CObject* listed = m_pPreviousObject ? m_pPreviousObject : m_pObject;
  if (listed && !m_objectNodes.empty()) listed->RemoveInstance(this);
  // A change still waiting for Relink ends here, so no pointer to the former object is kept.
  m_pPreviousObject = nullptr;
}

void CInstance::Relink() {
  // Completes a ChangeObject: the instance leaves the lists it really stands on, those of the
  // previous object, and joins the new object's. After changes from A to B to C before one Relink,
  // it leaves A and joins C; B never listed it. With no change pending it leaves and rejoins its
  // own object's lists.
  if (m_pPreviousObject) m_pPreviousObject->RemoveInstance(this);
  else if (m_pObject) m_pObject->RemoveInstance(this);
  if (m_pObject) m_pObject->AddInstance(this);
  m_pPreviousObject = nullptr;
  m_instFlags &= ~INSTANCE_FLAG_OBJECT_CHANGED;
  Instance_RelinkInRoom(this);
}

// ---------------------------------------------------------------------------
// Object type

void CInstance::TakeObjectSettings(CObject* object) {
  // All three are cleared first, so that a setting the former object had and the new one lacks
  // does not survive. The other instance flags are untouched.
  m_instFlags &= ~(INSTANCE_FLAG_SOLID | INSTANCE_FLAG_VISIBLE | INSTANCE_FLAG_PERSISTENT);
  if (object->m_flags & OBJECT_FLAG_SOLID) m_instFlags |= INSTANCE_FLAG_SOLID;
  if (object->m_flags & OBJECT_FLAG_VISIBLE) m_instFlags |= INSTANCE_FLAG_VISIBLE;
  if (object->m_flags & OBJECT_FLAG_PERSISTENT) m_instFlags |= INSTANCE_FLAG_PERSISTENT;
}

void CInstance::SetObjectIndex(int32_t index, bool addToObject) {
  // Must come before m_pObject is replaced, while the old object can still be reached. In contrast
  // to ChangeObject, the lists are changed at once.
  if (m_pObject) m_pObject->RemoveInstance(this);
  // An index of -1 is taken as object 0. When no object has the index, the method stops with a
  // null m_pObject and leaves mask, depth, flags and sprite as they were.
  m_objectIndex = index == -1 ? 0 : index;
  m_pObject = Object_Get(m_objectIndex);
  if (!m_pObject) return;
  if (addToObject) m_pObject->AddInstance(this);
  m_maskIndex = m_pObject->m_maskIndex;
  m_depth = static_cast<float>(m_pObject->m_depth);
  TakeObjectSettings(m_pObject);
  // The instance leaves the tree only when nothing calls for it there: the object is not solid,
  // has neither the collisions nor the keep-in-tree flag, and the global switch is off.
  if (!(m_pObject->m_flags & OBJECT_FLAG_SOLID) &&
      !(m_pObject->m_flags & (OBJECT_FLAG_COLLISIONS | OBJECT_FLAG_KEEP_IN_TREE)) && !g_AllInCollisionTree)
    CollisionTree_RemoveInstance(this);
  SetSpriteIndex(m_pObject->m_spriteIndex);
  // Needed even after SetSpriteIndex, which returns early when the sprite is the same although the
  // mask may have changed.
  MarkBoundingBoxDirty();
}

void CInstance::ChangeObject(int32_t index) {
  Instance_RecordObjectChange(this);
  m_instFlags |= INSTANCE_FLAG_OBJECT_CHANGED;
  // Only the first of several pending changes records the previous object, because that is the one
  // whose lists still hold the instance.
  if (!m_pPreviousObject) m_pPreviousObject = m_pObject;
  // Stored as given; -1 is not turned into 0 as it is in SetObjectIndex. If no such object exists,
  // the change stays pending with a null m_pObject, and Relink then only takes the instance off
  // the old lists.
  m_objectIndex = index;
  m_pObject = Object_Get(index);
  if (!m_pObject) return;
  m_maskIndex = m_pObject->m_maskIndex;
  if (!g_LayerMode) {
    // In layer mode the instance keeps the depth of its layer.
    m_depth = static_cast<float>(m_pObject->m_depth);
    Instance_RecordDepthChange(this);
  }
  TakeObjectSettings(m_pObject);
  SetSpriteIndex(m_pObject->m_spriteIndex);
  // The body is made from the object's physics shape, so the one made for the former object no
  // longer fits.
  ResetPhysicsBody(g_RunRoom);
  MarkBoundingBoxDirty();
}

// Fields are copied directly instead of through the setters, so values that belong together, such
// as speed and hspeed, arrive exactly as the source has them. The physics body, sequence instance,
// creation stamp and room-list links stay the copy's own.
void CInstance::CopyFrom(CInstance* source, bool addToObject) {
  if (m_pObject) m_pObject->RemoveInstance(this);
  // Resets the remembered frame count, as SetSpriteIndex does, because the sprite is written below
  // without that setter.
  m_knownFrameCount = -1.0f;
  m_id = source->m_id;
  m_spriteIndex = source->m_spriteIndex;
  m_headPosition = source->m_headPosition;
  m_headPositionPrevious = source->m_headPositionPrevious;
  m_headDirection = source->m_headDirection;
  m_imageIndex = source->m_imageIndex;
  m_imageSpeed = source->m_imageSpeed;
  m_imageXScale = source->m_imageXScale;
  m_imageYScale = source->m_imageYScale;
  m_imageAngle = source->m_imageAngle;
  m_imageAlpha = source->m_imageAlpha;
  m_imageBlend = source->m_imageBlend;
  m_maskIndex = source->m_maskIndex;
  m_depth = source->m_depth;
  m_x = source->m_x;
  m_y = source->m_y;
  m_xstart = source->m_xstart;
  m_ystart = source->m_ystart;
  m_xprevious = source->m_xprevious;
  m_yprevious = source->m_yprevious;
  m_direction = source->m_direction;
  m_speed = source->m_speed;
  m_friction = source->m_friction;
  m_gravityDirection = source->m_gravityDirection;
  m_gravity = source->m_gravity;
  m_hspeed = source->m_hspeed;
  m_vspeed = source->m_vspeed;
  // Called for the notice to the collision tree; the flag itself also arrives with the source's
  // flags further down.
  if (source->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY) MarkBoundingBoxDirty();
  m_bboxLeft = source->m_bboxLeft;
  m_bboxTop = source->m_bboxTop;
  m_bboxRight = source->m_bboxRight;
  m_bboxBottom = source->m_bboxBottom;
  m_objectIndex = source->m_objectIndex;
  m_pObject = source->m_pObject;
  if (addToObject && m_pObject) m_pObject->AddInstance(this);
  std::memcpy(m_alarms, source->m_alarms, sizeof m_alarms);
  CloneSlots(source);
  Instance_CloneSkeleton(this, source);
  if (source->m_yyvars && m_yyvars) {
    // The two may have different numbers of variable slots, so only those both have are assigned.
    const int n = m_numVars < source->m_numVars ? m_numVars : source->m_numVars;
    GCRootScope root(this);
    for (int i = 0; i < n; i++) {
      RValue_Assign(&m_yyvars[i], &source->m_yyvars[i]);
      // Only arrays and objects are collected objects that need the write barrier; for other kinds
      // `stored` stays null.
      const uint32_t k = m_yyvars[i].Kind();
      QBObjectBase* stored = k == VALUE_ARRAY    ? static_cast<QBObjectBase*>(m_yyvars[i].pArray)
                             : k == VALUE_OBJECT ? m_yyvars[i].pObj
                                                 : nullptr;
      if (stored) GC_WriteBarrier(this, stored);
    }
  }
  // The copy is not in the collision tree, whatever the source is.
  m_instFlags = (source->m_instFlags & ~(INSTANCE_FLAG_IN_COLLISION_TREE | INSTANCE_LIFE_FLAGS)) |
                (m_instFlags & INSTANCE_LIFE_FLAGS);
  // The assignment above keeps the copy's own life flags, so that they change only here, where the
  // packed places are told too. With a deactivated source and a live copy, this call sets the flag
  // and marks the copy not live in its object lists.
  SetLifeFlags(INSTANCE_LIFE_FLAGS, source->m_instFlags);
  if (source->m_pathState) {
    // The copy gets a state of its own, since each destructor deletes the one it points at. A
    // source without one leaves the copy's state as it was.
    PathAndTimelineState* p = GetPathState();
    const PathAndTimelineState& s = *source->m_pathState;
    p->pathIndex = s.pathIndex;
    p->pathPosition = std::fmin(std::fmax(s.pathPosition, 0.0f), 1.0f);
    p->pathSpeed = s.pathSpeed;
    p->pathScale = s.pathScale;
    p->pathOrientation = s.pathOrientation;
    p->pathEndAction = s.pathEndAction;
    p->pathPositionPrevious = s.pathPositionPrevious;
    p->timelineIndex = s.timelineIndex;
    p->timelinePositionPrevious = s.timelinePositionPrevious;
    p->timelinePosition = s.timelinePosition;
    p->timelineSpeed = s.timelineSpeed;
  }
  m_creationCode = source->m_creationCode;
  m_preCreateCode = source->m_preCreateCode;
  m_layerId = source->m_layerId;
}

// ---------------------------------------------------------------------------
// Getters and setters

PathAndTimelineState* CInstance::GetPathState() {
  // Every path and timeline setter comes through here, so the first write of one field also makes
  // the others with their defaults, such as path index -1 and scale 1. The instance owns the
  // result until its destructor.
  if (!m_pathState) m_pathState = new PathAndTimelineState();
  return m_pathState;
}

float CInstance::GetImageIndex() { return m_imageIndex; }

int32_t CInstance::GetImageNumber() const { return Sprite_GetFrameCount(m_spriteIndex); }

void CInstance::MarkBoundingBoxDirty() {
  m_instFlags |= INSTANCE_FLAG_BBOX_DIRTY;
  CollisionTree_MarkDirty(this);
}

void CInstance::UpdatePlainDrawFlag() {
  // All five values must be at their defaults. Setting the x scale to 2 clears the flag; setting
  // it back to 1 restores it only if the other four are plain as well.
  const bool plain = m_imageXScale == 1.0f && m_imageYScale == 1.0f && m_imageAngle == 0.0f &&
                     m_imageBlend == 0xFFFFFF && m_imageAlpha == 1.0f;
  if (plain) m_instFlags |= INSTANCE_FLAG_PLAIN_DRAW;
  else m_instFlags &= ~INSTANCE_FLAG_PLAIN_DRAW;
}

void CInstance::SetPosition(float x, float y) {
  if (x == m_x && y == m_y) return;
  m_instFlags |= INSTANCE_FLAG_BBOX_DIRTY;
  m_x = x;
  m_y = y;
  CollisionTree_MarkDirty(this);
}

void CInstance::SetImageAngle(float a) {
  if (a == m_imageAngle) return;
  m_imageAngle = a;
  UpdatePlainDrawFlag();
  MarkBoundingBoxDirty();
}

void CInstance::SetImageXScale(float s) {
  if (s == m_imageXScale) return;
  m_imageXScale = s;
  UpdatePlainDrawFlag();
  MarkBoundingBoxDirty();
}

void CInstance::SetImageYScale(float s) {
  if (s == m_imageYScale) return;
  m_imageYScale = s;
  UpdatePlainDrawFlag();
  MarkBoundingBoxDirty();
}

void CInstance::SetImageIndex(float i) { m_imageIndex = i; }

void CInstance::SetSpriteIndex(int32_t sprite) {
  if (sprite == m_spriteIndex) return;
  m_knownFrameCount = -1.0f;
  m_spriteIndex = sprite;
  Instance_FreeSkeleton(this);  // made again for the new sprite on first use
  if (Sprite_Exists(sprite)) {
    const int32_t frames = Sprite_GetFrameCount(sprite);
    // Keeps the frame when the new sprite has it. With 4 frames, an index of 3.9 has floor 3 and
    // stays, while 4.0 goes back to 0. For a sprite that does not exist the index is left alone.
    if (std::floor(m_imageIndex) >= static_cast<float>(frames)) SetImageIndex(0);
  }
  MarkBoundingBoxDirty();
}

void CInstance::SetMaskIndex(int32_t mask) {
  // A negative mask makes CollisionSpriteIndex fall back to the sprite, so this changes the
  // collision shape even when the sprite stays the same.
  m_maskIndex = mask;
  MarkBoundingBoxDirty();
}

void CInstance::SetAlarm(int32_t i, int32_t value) {
  // An index outside 0 to 11 is ignored.
  if (i >= 0 && i < INSTANCE_ALARM_COUNT) m_alarms[i] = value;
}

void CInstance::SetSpeed(float s) {
  if (s == m_speed) return;
  m_speed = s;
  UpdateSpeeds();
}

void CInstance::SetDirection(float d) {
  // fmod keeps the sign of its argument, hence the correction: -90 stays -90 and becomes 270,
  // while 725 becomes 5. The comparison comes after this, so 725 on an instance already heading 5
  // changes nothing.
  double r = std::fmod(static_cast<double>(d), 360.0);
  if (r < 0) r += 360.0;
  const float f = static_cast<float>(r);
  if (f == m_direction) return;
  m_direction = f;
  UpdateSpeeds();
}

void CInstance::SetHSpeed(float h) {
  if (h == m_hspeed) return;
  // Here the components lead and direction and speed follow; SetSpeed and SetDirection work the
  // other way round. Writing the fields directly would leave the two forms disagreeing.
  m_hspeed = h;
  UpdateDirection();
}

void CInstance::SetVSpeed(float v) {
  if (v == m_vspeed) return;
  m_vspeed = v;
  UpdateDirection();
}

// Limits the value to 0 through 1, so 1.5 is stored as 1. A NaN becomes 0, because fmax returns
// its other argument.
void CInstance::SetPathPosition(float p) { GetPathState()->pathPosition = std::fmin(std::fmax(p, 0.0f), 1.0f); }

void CInstance::SetPathPositionPrevious(float p) {
  GetPathState()->pathPositionPrevious = std::fmin(std::fmax(p, 0.0f), 1.0f);
}

void CInstance::SetLifeFlags(uint32_t mask, uint32_t values) {
  mask &= INSTANCE_LIFE_FLAGS;
  // Bits outside the mask keep their state. With both life flags set, mask DELETED and values 0
  // leave DEACTIVATED, so the instance is still not live; this is why `live` is worked out from
  // the flags afterwards and not from the arguments.
  m_instFlags = (m_instFlags & ~mask) | (values & mask);
  const bool live = IsLive();
  for (uint32_t i = 0; i < m_objectNodes.size(); i++) m_objectNodes[i].list->SetPackedLive(m_objectNodes[i].packedAt, live);
}

void CInstance::SetDeactivated(bool on) {
  const bool was = (m_instFlags & INSTANCE_FLAG_DEACTIVATED) != 0;
  SetLifeFlags(INSTANCE_FLAG_DEACTIVATED, on ? INSTANCE_FLAG_DEACTIVATED : 0);
  // Only a real return to activity enters the instance in the collision tree again; activating an
  // active instance does not add it a second time.
  if (was && !on) CollisionTree_AddInstance(this);
  if (was != on) InstanceList_MarkDirty();
}

// ---------------------------------------------------------------------------
// Id table

void InstanceTable_Init() {
  if (!s_idTable) s_idTable = new InstanceIdTable();
}

void InstanceTable_Free() {
  // Must run while the table still exists: it walks the table, and the destructors it triggers
  // look there too.
  Instance_DeleteAll();
  delete s_idTable;
  s_idTable = nullptr;
}

InstanceIdTable* InstanceTable() {
  InstanceTable_Init();
  return s_idTable;
}

CInstance* Instance_Find(int32_t id) {
  // Negative ids are answered without a search, and a lookup does not create the table.
  if (id < 0 || !s_idTable) return nullptr;
  return s_idTable->Find(id);
}

void Instance_Register(CInstance* instance) {
  // The constructor does not do this; whoever makes the instance registers it. The entry goes in
  // under the id held now, and Instance_Unregister removes by the id held then, so the two must
  // agree.
  InstanceTable()->Insert(instance->m_id, instance);
  instance->m_idEntries++;
}

void Instance_Unregister(CInstance* instance) {
  if (!s_idTable || instance->m_idEntries <= 0) return;
  // Only the table's entry for this very instance goes, also when another
  // instance with the same id was registered before it (two room records may
  // carry one id): a freed instance must never stay behind in the table.
  if (s_idTable->Remove(instance->m_id, instance)) instance->m_idEntries--;
}

void Instance_DeleteAll() {
  if (!s_idTable) return;
  // One entry out, then the instance deleted (which takes out any other
  // entry of it); the walk resumes where that entry stood.
  uint32_t cursor = 0;
  int32_t id = 0;
  while (CInstance* inst = s_idTable->FirstFrom(&cursor, &id)) {
    // Without this stop, an entry that could not be removed might be found again and again.
    if (!s_idTable->Remove(id, inst)) break;
    // Counted down before the delete, because the destructor calls Instance_Unregister, which
    // searches the table only while the count is above zero.
    inst->m_idEntries--;
    delete inst;
  }
}

// ---------------------------------------------------------------------------
// Room lists

namespace {

constexpr int32_t kRunIndexMinimum = 32;

void DropRuns(RoomInstanceList* list) {
  delete list->runs;
  list->runs = nullptr;
}

// Builds the depth-run index of a sorted list; false (no index) when the list
// holds a NaN depth or is out of order.
bool BuildRuns(RoomInstanceList* list) {
  auto* runs = new std::map<float, CInstance*>();
  for (CInstance* i = list->first; i; i = i->m_pNext) {
    // Each instance is checked against its predecessor, so equal depths pass. Later ones overwrite
    // the map entry, which leaves the last instance of each depth in it.
    if (std::isnan(i->m_sortDepth) || (i->m_pPrev && i->m_pPrev->m_sortDepth > i->m_sortDepth)) {
      delete runs;
      return false;
    }
    (*runs)[i->m_sortDepth] = i;
  }
  list->runs = runs;
  return true;
}

// Place labels: 62 bits of space; an instance added at either end of a list
// steps 2^32 beyond its neighbour (a million appends fit 2^52), one added
// between two takes the middle of their gap. A gap used up relabels the
// smallest aligned range of labels around the new instance that is sparse
// enough, spreading its instances evenly: a range of 2^i labels may hold up
// to (2 / 1.4)^i instances, so a relabel costs O(log n) per insertion in the
// long run.
constexpr int kPlaceBits = 62;
constexpr uint64_t kPlaceSpace = uint64_t(1) << kPlaceBits;
constexpr uint64_t kPlaceEndStep = uint64_t(1) << 32;

// Expects the instance to be linked and to carry a neighbour's label. The range doubles each
// round, and left and right only move outward, so `count` covers every instance labelled inside it
// without starting over.
void SpreadPlaces(CInstance* inst) {
  CInstance* left = inst;
  CInstance* right = inst;
  uint64_t count = 1;
  double allowed = 1.0;
  for (int bits = 1; bits <= kPlaceBits; bits++) {
    // The limit grows more slowly than the range: about 1.43 instances for 2 labels, 2.04 for 4,
    // 2.92 for 8 and 4.16 for 16.
    allowed *= 2.0 / 1.4;
    const uint64_t size = uint64_t(1) << bits;
    const uint64_t base = inst->m_listPlace & ~(size - 1);
    while (left->m_pPrev && left->m_pPrev->m_listPlace >= base) {
      left = left->m_pPrev;
      count++;
    }
    while (right->m_pNext && right->m_pNext->m_listPlace - base < size) {
      right = right->m_pNext;
      count++;
    }
    // Requiring twice as many labels as instances keeps the spacing at 2 or more, so the new
    // labels differ. The last round takes the whole space whatever the density.
    if (bits < kPlaceBits && (static_cast<double>(count) > allowed || count * 2 > size)) continue;
    // Take labels 10, 10 and 11 with no others below 16. Three instances are too many for ranges
    // of 2, 4 and 8 labels, but fit the range 0 to 15. The spacing is 16 / 3 = 5, and the labels
    // become 2, 7 and 12, in list order.
    const uint64_t spacing = size / count;
    uint64_t place = base + spacing / 2;
    for (CInstance* i = left;; i = i->m_pNext) {
      i->m_listPlace = place;
      place += spacing;
      if (i == right) break;
    }
    return;
  }
}

// Labels an instance just linked between its neighbours.
void TakePlace(CInstance* inst) {
  const CInstance* prev = inst->m_pPrev;
  const CInstance* next = inst->m_pNext;
  if (!prev && !next) {
    // A lone instance starts in the middle, leaving equal room for growth at both ends.
    inst->m_listPlace = kPlaceSpace / 2;
    return;
  }
  if (!next) {
    const uint64_t room = kPlaceSpace - 1 - prev->m_listPlace;  // free labels after the last
    if (room >= 1) {
      // Near the end of the space the step shrinks to half the room left, rounded up: with 3 free
      // labels it is 2, with 1 it is 1. The label thus stays inside the space.
      inst->m_listPlace = prev->m_listPlace + std::min(kPlaceEndStep, (room + 1) / 2);
      return;
    }
    inst->m_listPlace = prev->m_listPlace;
  } else if (!prev) {
    const uint64_t room = next->m_listPlace;  // free labels before the first
    if (room >= 1) {
      inst->m_listPlace = next->m_listPlace - std::min(kPlaceEndStep, (room + 1) / 2);
      return;
    }
    inst->m_listPlace = next->m_listPlace;
  } else {
    // A gap of 2 is the smallest with a free label inside. Between 100 and 200 the new label is
    // 150; between 100 and 101 there is none, so the instance takes 100 and the tie is spread.
    if (next->m_listPlace - prev->m_listPlace >= 2) {
      inst->m_listPlace = prev->m_listPlace + (next->m_listPlace - prev->m_listPlace) / 2;
      return;
    }
    inst->m_listPlace = prev->m_listPlace;
  }
  SpreadPlaces(inst);  // no free label: the tie with a neighbour is spread out
}

// The instance to insert after: the last one whose sort depth is not above
// `depth`, found walking back from the last instance.
CInstance* InsertPoint(RoomInstanceList* list, float depth) {
  // A NaN cannot be a key of the ordered map, so the index goes. Short lists get none and are
  // walked instead.
  if (std::isnan(depth)) DropRuns(list);
  else if (!list->runs && list->count >= kRunIndexMinimum) BuildRuns(list);
  if (list->runs && !std::isnan(depth)) {
    // upper_bound finds the first greater depth, and the entry before it is the last instance not
    // above `depth`. With depths 0, 0, 10, 10, a 5 goes after the second 0 and a 10 after the
    // second 10; a -1 gets null, meaning the front.
    auto it = list->runs->upper_bound(depth);
    return it == list->runs->begin() ? nullptr : std::prev(it)->second;
  }
  // A NaN compares false with everything, so such an instance goes to the end.
  CInstance* after = list->last;
  while (after && depth < after->m_sortDepth) after = after->m_pPrev;
  return after;
}

}  // namespace

void InstanceList_InsertSorted(RoomInstanceList* list, CInstance* instance) {
  // The depth is frozen for as long as the instance is listed. Order and index rely on
  // m_sortDepth, so a later change of m_depth takes effect in the list only when the instance is
  // inserted again.
  instance->m_sortDepth = instance->m_depth;
  CInstance* after = InsertPoint(list, instance->m_depth);
  instance->m_pPrev = after;
  instance->m_pNext = after ? after->m_pNext : list->first;
  if (instance->m_pNext) instance->m_pNext->m_pPrev = instance;
  else list->last = instance;
  if (after) after->m_pNext = instance;
  else list->first = instance;
  list->count++;
  // The new instance stands after all others of its depth, so it becomes the entry for that depth.
  // The index is tested only now because InsertPoint may have built or dropped it.
  if (list->runs) (*list->runs)[instance->m_sortDepth] = instance;
  // Needs both links in place, since the label is chosen from the neighbours.
  TakePlace(instance);
}

void InstanceList_Append(RoomInstanceList* list, CInstance* instance) {
  // Appending ignores depth, so the list may no longer be sorted and the index cannot be relied
  // on. A later sorted insert rebuilds it if the order still holds.
  DropRuns(list);
  instance->m_pNext = nullptr;
  instance->m_pPrev = list->last;
  if (list->last) list->last->m_pNext = instance;
  else list->first = instance;
  list->last = instance;
  list->count++;
  TakePlace(instance);
}

void InstanceList_SortByPlace(CInstance** instances, int32_t count) {
  std::sort(instances, instances + count, [](const CInstance* a, const CInstance* b) {
    // Equal labels are ordered by address, which brings repeated pointers to one instance
    // together.
    return a->m_listPlace != b->m_listPlace ? a->m_listPlace < b->m_listPlace : a < b;
  });
}

void InstanceList_Remove(RoomInstanceList* list, CInstance* instance) {
  // Removal clears both links, so a second call ends here. The test covers only instances without
  // a predecessor; any other must really belong to this list.
  if (!instance->m_pPrev && list->first != instance) return;  // not on this list
  if (list->runs) {
    // Only the last instance of a depth is in the index. When it leaves, its predecessor takes
    // over if it has the same depth; otherwise the depth disappears. This must happen before the
    // links are cleared.
    auto it = list->runs->find(instance->m_sortDepth);
    if (it != list->runs->end() && it->second == instance) {
      CInstance* prev = instance->m_pPrev;
      if (prev && prev->m_sortDepth == instance->m_sortDepth) it->second = prev;
      else list->runs->erase(it);
    }
  }
  if (instance->m_pPrev) instance->m_pPrev->m_pNext = instance->m_pNext;
  else list->first = instance->m_pNext;
  if (instance->m_pNext) instance->m_pNext->m_pPrev = instance->m_pPrev;
  else list->last = instance->m_pPrev;
  instance->m_pNext = instance->m_pPrev = nullptr;
  list->count--;
}
