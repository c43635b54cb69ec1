// CRoom at run time: building from a template, instance creation and removal,
// the active and inactive lists, instance records made at run time.
#include <algorithm>
#include <cstring>

#include "Files/Code/Code.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Collision/CollisionTree.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Object/Object.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

namespace {

// An object without its own collision-participation bits takes bit 0x20 when
// one of its ancestors has either.
void SpreadCollisionFlag(CObject* object) {
  if (!object || (object->m_flags & (OBJECT_FLAG_COLLISIONS | OBJECT_FLAG_KEEP_IN_TREE))) return;
  // Bounds the climb, so a loop in the parent chain ends. With 3 registered objects the walk makes
  // at most 4 steps.
  int32_t guard = ObjectRegistry_Count();
  for (CObject* o = Object_Get(object->m_parentIndex); o && guard-- >= 0; o = Object_Get(o->m_parentIndex)) {
    if (o->m_flags & (OBJECT_FLAG_COLLISIONS | OBJECT_FLAG_KEEP_IN_TREE)) {
      // The bit is stored on the object itself, so the next instance of the same object returns at
      // the first test without climbing.
      object->m_flags |= OBJECT_FLAG_KEEP_IN_TREE;
      return;
    }
    // An object that is its own parent ends the chain.
    if (o->m_parentIndex == o->m_index) return;
  }
}

// Lets BuildFromRecords skip a record whose instance came along from the previous room, which
// would otherwise exist twice under one id.
bool IsCarriedPersistent(int32_t id) {
  for (int32_t i = 0; i < g_CarriedPersistentInstances.count; i++)
    if (g_CarriedPersistentInstances.items[i]->m_id == id) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation

void CRoom::LinkNewInstance(CInstance* instance, CLayer* layer) {
  // The shared path by which a new or handed-over instance enters the room: collector, active
  // list, id registry, layer, collision tree. Without a given layer, Layer_AddInstance chooses
  // where it goes.
  GCObjectContainer_Add(instance);  // kept alive while in the room
  InstanceList_InsertSorted(&m_Active, instance);
  Instance_Register(instance);
  if (layer) Layer_AddInstanceToLayer(this, layer, instance);
  else Layer_AddInstance(this, instance);
  // Done before the tree insertion, so the tree sees the object with any bit taken from its
  // ancestors.
  SpreadCollisionFlag(instance->m_pObject);
  CollisionTree_AddInstance(instance);
}

CInstance* CRoom::CreateInstance(float x, float y, int32_t objectIndex) {
  // The counter is shared with AddInstanceData, so instances and records made at run time never
  // get the same id from it.
  const int32_t id = ++g_LastInstanceId;
  auto* inst = new CInstance(x, y, id, objectIndex, true);
  LinkNewInstance(inst, nullptr);
  inst->CreatePhysicsBody(this);  // once the room owns it: a reported error leaks nothing
  return inst;
}

CInstance* CRoom::CreateInstanceDepth(float x, float y, float depth, int32_t objectIndex) {
  const int32_t id = ++g_LastInstanceId;
  auto* inst = new CInstance(x, y, id, objectIndex, true);
  // Set before linking, so the active list, the layer and the collision tree first meet the
  // instance at the requested depth.
  inst->m_depth = depth;
  LinkNewInstance(inst, nullptr);
  inst->CreatePhysicsBody(this);  // once the room owns it: a reported error leaks nothing
  return inst;
}

CInstance* CRoom::CreateInstanceLayer(float x, float y, CLayer* layer, int32_t objectIndex) {
  // Returning here uses up no instance id.
  if (!layer) return nullptr;
  const int32_t id = ++g_LastInstanceId;
  auto* inst = new CInstance(x, y, id, objectIndex, true);
  inst->m_depth = static_cast<float>(layer->m_depth);
  LinkNewInstance(inst, layer);
  inst->CreatePhysicsBody(this);
  return inst;
}

// Despite the name nothing is copied: the given instance itself is linked into this room, on the
// layer its m_layerId names. If the lookup finds no layer, LinkNewInstance falls back to
// Layer_AddInstance.
void CRoom::CopyInstance(CInstance* instance) {
  if (instance) LinkNewInstance(instance, Layer_FindById(this, instance->m_layerId));
}

// ---------------------------------------------------------------------------
// Removal

void CRoom::DeleteInstance(CInstance* instance) {
  // The instance leaves its layer, the id registry and its list before it is freed, so none of
  // them is left holding a dead pointer.
  Layer_RemoveInstance(this, instance);
  Instance_Unregister(instance);
  instance->Unlink();
  // The flag must agree with the list the instance is really in; otherwise the removal would be
  // made against the wrong list's ends and count.
  if (instance->m_instFlags & INSTANCE_FLAG_IN_INACTIVE_LIST) InstanceList_Remove(&m_Deactive, instance);
  else InstanceList_Remove(&m_Active, instance);
  instance->m_pNext = instance->m_pPrev = nullptr;
  // Until the collector decides an instance's lifetime, the room frees it as
  // soon as it leaves.
  Room_FreeInstance(instance);
}

// Takes the same steps as DeleteInstance but without Unlink and the free, so the instance lives on
// and can enter another room through CopyInstance.
void CRoom::DetachInstance(CInstance* instance) {
  Layer_RemoveInstance(this, instance);
  Instance_Unregister(instance);
  if (instance->m_instFlags & INSTANCE_FLAG_IN_INACTIVE_LIST) InstanceList_Remove(&m_Deactive, instance);
  else InstanceList_Remove(&m_Active, instance);
  instance->m_pNext = instance->m_pPrev = nullptr;
}

// Touches the list alone; the layer and the id registry still refer to the instance afterwards.
void CRoom::RemoveInstance(CInstance* instance) {
  // The list links alone cannot tell the two lists apart.
  if (instance->m_instFlags & INSTANCE_FLAG_IN_INACTIVE_LIST) InstanceList_Remove(&m_Deactive, instance);
  else InstanceList_Remove(&m_Active, instance);
  instance->m_pNext = instance->m_pPrev = nullptr;
}

namespace {

// A change touching fewer instances than a 32nd of the room's lists is
// applied to them alone, taken in list order; a larger one walks the lists.
bool FewChanged(const CRoom* room, size_t changed) {
  // With 640 instances in the two lists, 19 changes qualify (608 < 640) and 20 do not (640 is not
  // below 640). A room other than the running one always takes the full walk.
  return room == g_RunRoom && changed * 32 < static_cast<size_t>(room->m_Active.count) + room->m_Deactive.count;
}

// The instances of `from` that `pick` takes, in the order of their list.
template <typename Pick>
void Gather(std::vector<CInstance*>* out, const std::vector<CInstance*>& from, Pick pick) {
  out->clear();
  for (CInstance* inst : from)
    if (pick(inst)) out->push_back(inst);
  // Sorting restores list order and also brings repeated entries together, so the unique step
  // below can drop them. Without that, an instance recorded twice would be deleted or moved twice.
  InstanceList_SortByPlace(out->data(), static_cast<int32_t>(out->size()));
  out->erase(std::unique(out->begin(), out->end()), out->end());
}

bool InInactiveList(const CInstance* inst) { return (inst->m_instFlags & INSTANCE_FLAG_IN_INACTIVE_LIST) != 0; }
bool Deactivated(const CInstance* inst) { return (inst->m_instFlags & INSTANCE_FLAG_DEACTIVATED) != 0; }

}  // namespace

void CRoom::DeleteMarked(CInstance* instance) {
  // Taken off the record of depth changes first, so that list does not keep a pointer to a freed
  // instance.
  g_DepthChanges.Remove(instance);
  DeleteInstance(instance);
}

void CRoom::RemoveDeletedInstances() {
  // The count is taken and reset up front, so marks made while instances are being deleted count
  // towards the next call.
  int32_t n = g_DeletedCount;
  g_DeletedCount = 0;
  // Static to keep their storage between calls, so the function must not be entered again while it
  // is running.
  static std::vector<CInstance*> marked, active, inactive;
  marked.assign(g_Deletions.items, g_Deletions.items + g_Deletions.count);
  g_Deletions.Clear();  // freeing an instance below then finds it on no list
  if (n == 0) return;
  // For a large batch the collision tree is dropped and built once at the end, instead of being
  // updated for each deletion.
  const bool rebuild = n >= ROOM_TREE_REBUILD_DELETIONS;
  if (rebuild) CollisionTree_Destroy();
  // The short way needs a record for each counted mark. With 5 marks counted and only 3 recorded,
  // the lists are walked to find the other two.
  if (marked.size() == static_cast<size_t>(n) && FewChanged(this, marked.size())) {
    // Every mark is on record: the active list's instances first, then the
    // inactive list's, each in its list's order, as a walk would find them
    // (both taken before any is freed).
    for (const bool fromInactive : {false, true}) {
      Gather(fromInactive ? &inactive : &active, marked, [fromInactive](const CInstance* inst) {
        // The flag is tested again, so an instance whose mark was cleared after it was recorded is
        // left alone.
        return InInactiveList(inst) == fromInactive && (inst->m_instFlags & INSTANCE_FLAG_DELETED);
      });
    }
    for (CInstance* inst : active) DeleteMarked(inst);
    for (CInstance* inst : inactive) DeleteMarked(inst);
  } else {
    for (RoomInstanceList* list : {&m_Active, &m_Deactive}) {
      CInstance* next = nullptr;
      // The count runs across both lists, so the walk stops at the last marked instance instead of
      // going to the end.
      for (CInstance* inst = list->first; inst && n > 0; inst = next) {
        // Read before the deletion, which clears the instance's links and frees it.
        next = inst->m_pNext;
        if (!(inst->m_instFlags & INSTANCE_FLAG_DELETED)) continue;
        DeleteMarked(inst);
        n--;
      }
    }
  }
  if (rebuild) CollisionTree_Rebuild(false);
}

void CRoom::Reactivate(CInstance* inst) {
  InstanceList_Remove(&m_Deactive, inst);
  InstanceList_InsertSorted(&m_Active, inst);
  // Cleared together with the move, because the removal methods trust this flag to pick the list,
  // and before the layer is told, so that it sees the new state.
  inst->m_instFlags &= ~INSTANCE_FLAG_IN_INACTIVE_LIST;
  if (inst->m_pObject) inst->m_pObject->AddInstance(inst);
  Layer_InstanceActiveChanged(this, inst);
}

void CRoom::Deactivate(CInstance* inst) {
  InstanceList_Remove(&m_Active, inst);
  // Appended, not sorted: the inactive list is in order of deactivation, and Reactivate puts the
  // instance back in its sorted place.
  InstanceList_Append(&m_Deactive, inst);
  if (inst->m_pObject) inst->m_pObject->RemoveInstance(inst);
  inst->m_instFlags |= INSTANCE_FLAG_IN_INACTIVE_LIST;
  Layer_InstanceActiveChanged(this, inst);
}

// INSTANCE_FLAG_DEACTIVATED is the state asked for, and INSTANCE_FLAG_IN_INACTIVE_LIST tells which
// list the instance is in. Instances for which the two disagree are moved. One that was
// deactivated and reactivated between two calls agrees again and stays where it is.
void CRoom::UpdateActiveLists() {
  // The inactive list's reactivated instances go first, in its order; then
  // the active list's deactivated ones, in its order (taken after the first
  // move, which may have placed the list's instances anew).
  // Called with nothing on record, it walks both lists.
  if (!m_activationUnrecorded && g_ActivationChanges.count != 0 &&
      FewChanged(this, static_cast<size_t>(g_ActivationChanges.count))) {
    static std::vector<CInstance*> changed, group;
    // Works on a copy, so anything recorded while instances move does not disturb this pass.
    changed.assign(g_ActivationChanges.items, g_ActivationChanges.items + g_ActivationChanges.count);
    Gather(&group, changed, [](const CInstance* inst) { return InInactiveList(inst) && !Deactivated(inst); });
    for (CInstance* inst : group) Reactivate(inst);
    Gather(&group, changed, [](const CInstance* inst) { return !InInactiveList(inst) && Deactivated(inst); });
    for (CInstance* inst : group) Deactivate(inst);
    return;
  }
  // The walk below finds every pending change whether recorded or not, so the mark left by
  // LoadState can be dropped.
  m_activationUnrecorded = false;
  CInstance* next = nullptr;
  // Instances moved here turn up again in the second loop but are not moved back, as their
  // deactivated flag is clear.
  for (CInstance* inst = m_Deactive.first; inst; inst = next) {
    next = inst->m_pNext;
    if (!Deactivated(inst)) Reactivate(inst);
  }
  for (CInstance* inst = m_Active.first; inst; inst = next) {
    next = inst->m_pNext;
    if (Deactivated(inst)) Deactivate(inst);
  }
}

// Only the active list is walked, so a persistent instance that is inactive gets no event here.
void CRoom::CleanUpPersistentInstances() {
  CInstance* next = nullptr;
  for (CInstance* inst = m_Active.first; inst; inst = next) {
    // Read before the event runs, since its code may take the instance off the list.
    next = inst->m_pNext;
    if (inst->m_instFlags & INSTANCE_FLAG_PERSISTENT) Perform_Event(inst, inst, 12, 0);
  }
}

// ---------------------------------------------------------------------------
// Instance records made at run time

int32_t CRoom::AddInstanceData(float x, float y, int32_t objectIndex) {
  // The list may be shared with other rooms, because Assign hands over the pointer. The record
  // therefore goes into a fresh copy that replaces this room's pointer, and the other rooms keep
  // the old list. Each call copies the whole list.
  auto list = m_instanceRecords ? std::make_shared<RoomInstanceRecords>(*m_instanceRecords)
                                : std::make_shared<RoomInstanceRecords>();
  RoomInstanceRecord rec;
  // The fraction is cut towards zero: 12.9 becomes 12 and -3.7 becomes -3.
  rec.x = static_cast<int32_t>(x);
  rec.y = static_cast<int32_t>(y);
  rec.objectIndex = objectIndex;
  rec.id = ++g_LastInstanceId;
  // A record made here has no code (-1), not the first code entry.
  rec.creationCode = -1;
  rec.preCreateCode = -1;
  rec.xscale = rec.yscale = rec.imageSpeed = 1.0f;
  rec.imageIndex = 0;
  // The top byte is alpha and the low 24 bits are the blend colour, so this is opaque white. With
  // scale 1 and angle 0 the instance counts as plain in BuildFromRecords.
  rec.colour = 0xFFFFFFFFu;
  rec.angle = 0;
  list->push_back(rec);
  m_instanceRecords = std::move(list);
  return rec.id;
}

// A new empty list is put in place instead of emptying the old one, which other rooms may share.
void CRoom::ClearInstanceData() { m_instanceRecords = std::make_shared<RoomInstanceRecords>(); }

// ---------------------------------------------------------------------------
// Building from a template

void CRoom::BuildFromRecords(CRoom* source) {
  if (source->m_instanceRecords) {
    // Ends up with the ids of the instances made here, in record order; skipped records leave no
    // entry.
    m_createdIds.clear();
    m_createdIds.reserve(source->m_instanceRecords->size());
    for (const RoomInstanceRecord& rec : *source->m_instanceRecords) {
      if (rec.objectIndex < 0 || IsCarriedPersistent(rec.id)) continue;
      auto* inst = new CInstance(static_cast<float>(rec.x), static_cast<float>(rec.y), rec.id, rec.objectIndex, true);
      // The two code entries are only attached to the instance here, not run.
      inst->m_creationCode = Code_Get(rec.creationCode);
      inst->m_preCreateCode = Code_Get(rec.preCreateCode);
      inst->SetImageXScale(rec.xscale);
      inst->SetImageYScale(rec.yscale);
      inst->m_imageSpeed = rec.imageSpeed;
      inst->SetImageIndex(static_cast<float>(rec.imageIndex));
      // A colour of 0x80FF0000 splits into blend 0xFF0000 and alpha 128 / 255, about 0.5.
      inst->m_imageBlend = rec.colour & 0xFFFFFFu;
      inst->m_imageAlpha = static_cast<float>(rec.colour >> 24) / 255.0f;
      inst->SetImageAngle(rec.angle);
      // Exact float comparison works for alpha, since a top byte of 255 divides to exactly 1.0.
      // Any other scale, angle, tint or alpha clears the plain flag.
      const bool plain = rec.xscale == 1.0f && rec.yscale == 1.0f && rec.angle == 0.0f &&
                         inst->m_imageBlend == 0xFFFFFF && inst->m_imageAlpha == 1.0f;
      if (plain) inst->m_instFlags |= INSTANCE_FLAG_PLAIN_DRAW;
      else inst->m_instFlags &= ~INSTANCE_FLAG_PLAIN_DRAW;
      g_CurrentObjectIndex = rec.objectIndex;
      // The layer is looked up in this room, not in the source, so Assign has to copy the layers
      // before it calls this method.
      LinkNewInstance(inst, Layer_FindById(this, Layer_GetInstanceLayerId(this, rec.id)));
      m_createdIds.push_back(rec.id);
    }
  }
  if (source->m_tileRecords) {
    for (const RoomTileRecord& rec : *source->m_tileRecords) {
      RoomTile t;
      t.x = static_cast<float>(rec.x);
      t.y = static_cast<float>(rec.y);
      t.depth = static_cast<float>(rec.depth);
      t.background = rec.background;
      t.srcLeft = rec.srcLeft;
      t.srcTop = rec.srcTop;
      t.width = rec.width;
      t.height = rec.height;
      t.id = rec.id;
      t.xscale = rec.xscale;
      t.yscale = rec.yscale;
      t.blend = static_cast<int32_t>(rec.colour & 0xFFFFFFu);
      t.alpha = static_cast<float>(rec.colour >> 24) / 255.0f;
      t.visible = true;
      m_tiles.push_back(t);
    }
  }
}

// Copies settings, backgrounds, views, physics world, layers, records and live instances, but not
// the room's name, which callers set themselves. m_ownsData must be settled beforehand: it decides
// whether entry and records are this room's own copies or shared. With clearFirst the room is
// emptied even when source is null.
void CRoom::Assign(CRoom* source, bool clearFirst, bool buildInstances) {
  if (clearFirst) Clear();
  if (!source || source == this) return;

  if (m_caption) MEM_FREE(m_caption);
  m_caption = String_Duplicate(source->m_caption);
  m_width = source->m_width;
  m_height = source->m_height;
  m_speed = source->m_speed;
  m_persistent = source->m_persistent;
  m_colour = source->m_colour;
  m_showColour = source->m_showColour;
  if (m_creationCodeText) MEM_FREE(m_creationCodeText);
  m_creationCodeText = String_Duplicate(source->m_creationCodeText);
  m_creationCode = source->m_creationCode;
  m_physicsWorld = source->m_physicsWorld;
  m_gravityX = source->m_gravityX;
  m_gravityY = source->m_gravityY;
  m_pixelsToMetres = source->m_pixelsToMetres;
  m_formatVersion = source->m_formatVersion;
  // The contents are copied into this room's existing background objects, so the two rooms do not
  // share them.
  for (int32_t i = 0; i < ROOM_BACKGROUND_COUNT; i++) *m_backgrounds[i] = *source->m_backgrounds[i];
  m_viewsEnabled = source->m_viewsEnabled;
  m_clearBeforeViews = source->m_clearBeforeViews;
  m_clearDisplayBuffer = source->m_clearDisplayBuffer;
  for (int32_t i = 0; i < ROOM_VIEW_COUNT; i++) {
    // Kept because the struct copy on the next line overwrites it. In layer mode the room gets its
    // own copy of the source's camera, or -1 where the source has none; otherwise its former
    // camera id is put back.
    const int32_t camera = m_views[i]->cameraId;
    *m_views[i] = *source->m_views[i];
    if (g_LayerMode) {
      const int32_t from = source->m_views[i]->cameraId;
      m_views[i]->cameraId = from != -1 ? CameraManager_CopyCamera(from) : -1;
    } else {
      m_views[i]->cameraId = camera;
    }
  }

  delete m_pPhysicsWorld;
  m_pPhysicsWorld = source->m_pPhysicsWorld ? CPhysicsWorld::CopyConstruct(*source->m_pPhysicsWorld) : nullptr;

  Layers_CopyFromRoom(this, source);

  if (m_ownsData) {
    InitBlankEntry();
    // Four bytes at offset 16 are taken from the source's entry; the rest stays as InitBlankEntry
    // made it.
    if (source->m_pEntry) std::memcpy(m_pEntry + 16, source->m_pEntry + 16, 4);
    m_instanceRecords = source->m_instanceRecords ? std::make_shared<RoomInstanceRecords>(*source->m_instanceRecords)
                                                  : nullptr;
    m_tileRecords = source->m_tileRecords ? std::make_shared<RoomTileRecords>(*source->m_tileRecords) : nullptr;
  } else {
    // Shares the source's entry and record lists. AddInstanceData and ClearInstanceData replace
    // the list pointer instead of writing into the list, so a change in one room does not show in
    // the other.
    m_entryBlock = source->m_entryBlock;
    m_pEntry = source->m_pEntry;
    m_pEntryBase = source->m_pEntryBase;
    m_entryBaseSize = source->m_entryBaseSize;
    m_instanceRecords = source->m_instanceRecords;
    m_tileRecords = source->m_tileRecords;
  }

  if (buildInstances && source->m_pEntry) BuildFromRecords(source);
  // Tiles are copied directly only when BuildFromRecords was not asked for, as that call fills
  // m_tiles from the records and the tiles would otherwise come from two places.
  if (!buildInstances && !m_ownsData) m_tiles = source->m_tiles;

  // Live instances are cloned under their source ids. Active clones are also entered in the id
  // registry.
  for (CInstance* src = source->m_Active.first; src; src = src->m_pNext) {
    auto* inst = new CInstance(src->m_x, src->m_y, src->m_id, src->m_objectIndex, false);
    inst->CopyFrom(src, true);
    GCObjectContainer_Add(inst);
    InstanceList_InsertSorted(&m_Active, inst);
    Instance_Register(inst);
  }
  for (CInstance* src = source->m_Deactive.first; src; src = src->m_pNext) {
    auto* inst = new CInstance(src->m_x, src->m_y, src->m_id, src->m_objectIndex, false);
    inst->CopyFrom(src, false);
    GCObjectContainer_Add(inst);
    // Appending keeps the source's order. The clone is not registered, and it gets the inactive
    // flag so that a later removal looks in the right list.
    InstanceList_Append(&m_Deactive, inst);
    inst->m_instFlags |= INSTANCE_FLAG_IN_INACTIVE_LIST;
  }
}

// ---------------------------------------------------------------------------
// Layers and sequence elements

CLayer* CRoom::AddLayer(int32_t id, int32_t depth, const char* name) {
  CLayer* l = Layer_NewLayer();
  l->m_id = id;
  l->m_depth = depth;
  Layer_SetName(l, name);
  Layer_InsertIntoRoom(this, l);
  // Only ever raised, so the recorded maximum is not lowered by a layer with a smaller id.
  if (id > Layers_GetHighestDataLayerId()) Layers_SetHighestDataLayerId(id);
  return l;
}

void CRoom::AddSequenceElement(int32_t elementId) {
  // Doubles the storage when full: a fifth element takes a capacity of 4 to 8. The empty case
  // needs its own start value, since twice zero is zero.
  if (m_sequenceElements.size() == m_sequenceElements.capacity())
    m_sequenceElements.reserve(m_sequenceElements.empty() ? 1 : m_sequenceElements.size() * 2);
  m_sequenceElements.push_back(elementId);
}

void CRoom::RemoveSequenceElement(int32_t elementId) {
  for (size_t i = 0; i < m_sequenceElements.size(); i++) {
    if (m_sequenceElements[i] != elementId) continue;
    // The last element fills the gap, so order is not kept: removing 5 from 5, 8, 9 leaves 9, 8.
    // Only the first match goes, and an unknown id changes nothing.
    m_sequenceElements[i] = m_sequenceElements.back();
    m_sequenceElements.pop_back();
    return;
  }
}
