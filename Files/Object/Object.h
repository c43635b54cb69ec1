// Object types: the class of a game's instances (name, sprite, mask, depth,
// flags, parent, physics settings, events), the registry keyed by object
// index, and the instance lists each object keeps.
#pragma once

#include <cstdint>

#include "Files/Object/EventMap.h"
#include "Platform/Hash.h"

class CInstance;
class CEvent;

// Object flags.
constexpr int32_t OBJECT_FLAG_SOLID = 0x01;
constexpr int32_t OBJECT_FLAG_VISIBLE = 0x02;
constexpr int32_t OBJECT_FLAG_PERSISTENT = 0x04;
constexpr int32_t OBJECT_FLAG_COLLISIONS = 0x08;          // takes part in collisions
constexpr int32_t OBJECT_FLAG_COLLISIONS_ENABLED = 0x10;  // object_set_collisions
constexpr int32_t OBJECT_FLAG_KEEP_IN_TREE = 0x20;        // a query named it
constexpr int32_t OBJECT_FLAG_COLLISIONS_INHERITED = 0x40;

// Object indices are below this; instance ids start at it.
constexpr int32_t OBJECT_INDEX_LIMIT = 100000;

// A doubly linked list of nodes {next, previous, instance}: memory-manager
// blocks, or nodes inside the instance record itself (CInstance::m_allNode
// and m_ownNode, for the lists of the instance's own object).
struct ObjectInstanceNode {
  ObjectInstanceNode* next;
  ObjectInstanceNode* prev;
  CInstance* instance;
};
// Beside the nodes the list keeps its places packed, one word each in list
// order, for walks that want only the live instances (the with-blocks'
// gathering): the instance's address with OBJECT_LIST_LIVE set while the
// instance is neither deleted nor deactivated (CInstance::SetLifeFlags keeps
// it), 0 where an instance was taken out. Such holes are closed up once they
// are more than half of the words, so a walk reads a few bytes per instance
// and nothing of the instances themselves.
constexpr uintptr_t OBJECT_LIST_LIVE = 1;

struct ObjectInstanceList {
  ObjectInstanceNode* head = nullptr;
  ObjectInstanceNode* tail = nullptr;
  int32_t count = 0;
  // An instance was put on the list while it stood on it already (a parent
  // chain that comes back to an object): a walk must then take each instance
  // once. Dropped when the list is empty again.
  bool repeats = false;
  // The packed places: words [0, packedUsed) of packed, packedHoles of them 0.
  uintptr_t* packed = nullptr;
  int32_t packedUsed = 0;
  int32_t packedCapacity = 0;
  int32_t packedHoles = 0;

  ObjectInstanceList() = default;
  ~ObjectInstanceList();
  ObjectInstanceList(const ObjectInstanceList&) = delete;
  ObjectInstanceList& operator=(const ObjectInstanceList&) = delete;

  // Appends the instance in a node of its own record when one is given (it
  // must be free), else in a fresh memory-manager node.
  void Append(CInstance* instance, ObjectInstanceNode* inRecord = nullptr);
  bool Remove(CInstance* instance);
  void Clear();
  // Whether the instance at packed place `at` is live.
  void SetPackedLive(int32_t at, bool live) {
    packed[at] = (packed[at] & ~OBJECT_LIST_LIVE) | (live ? OBJECT_LIST_LIVE : 0);
  }

 private:
  void ClosePackedHoles();
};

struct PhysicsPoint {
  float x, y;
};

class CObject {
 public:
  explicit CObject(int32_t index);
  ~CObject();
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;

  void Clear();
  // Fills the object from its OBJT record (`record` inside `file`, every
  // read bounded by fileSize). False for a record that does not fit.
  bool LoadFromChunk(const uint8_t* record, const uint8_t* file, uint64_t fileSize, int bytecodeVersion);
  void SetName(const char* name);    // copied
  void SetNameOwned(char* name);     // taken over (memory-manager block)

  CEvent* GetEvent(int32_t type, int32_t subtype) const;
  bool HasEvent(int32_t type, int32_t subtype) const { return GetEvent(type, subtype) != nullptr; }
  CEvent* GetOwnEvent(int32_t type, int32_t subtype) const;
  // Adds an event of this object (its owner becomes this object); replaces an
  // entry of the same key. The map owns events whose owner is this object.
  void AddEvent(int32_t type, int32_t subtype, CEvent* event);

  bool HasAncestor(int32_t objectIndex) const;

  void AddInstance(CInstance* instance);
  void RemoveInstance(CInstance* instance);
  void ClearInstanceLists();

  void InheritEvents();
  void InheritCollisionEvents();
  void ClearInheritedEvents();
  void MarkQueried();

  char* m_pName = nullptr;
  CObject* m_pParent = nullptr;
  CHashMap<int32_t, CObject*>* m_children = nullptr;
  CEventMap* m_events = nullptr;
  PhysicsPoint* m_physicsPoints = nullptr;
  bool m_usesPhysics = false;
  bool m_sensor = false;
  bool m_awake = false;
  bool m_kinematic = false;
  int32_t m_shapeKind = 0;
  int32_t m_collisionGroup = 0;
  float m_density = 0, m_restitution = 0, m_linearDamping = 0, m_angularDamping = 0, m_friction = 0;
  int32_t m_pointCount = 0;
  ObjectInstanceList m_instances;     // own instances, insertion order
  ObjectInstanceList m_instancesAll;  // own and every descendant's, insertion order
  int32_t m_flags = 0;
  int32_t m_spriteIndex = -1;
  int32_t m_depth = 0;
  int32_t m_parentIndex = -1;
  int32_t m_maskIndex = -1;
  int32_t m_index = 0;

 private:
  void FreeEvents();
  void InheritCollisionsFromChildren(CEvent* event, CObject* other);
};

// Set when a loaded sprite index carried the top bit (shown after the version text).
extern bool g_ObjectSpriteMarkerSeen;

// The registry.
void ObjectRegistry_Init();
void ObjectRegistry_Free();
int32_t ObjectRegistry_AddInternalObject();
int32_t ObjectRegistry_Count();
int32_t ObjectRegistry_InternalIndex();
// Inserts an object made elsewhere (tests, object_add); the registry owns it.
void ObjectRegistry_Insert(CObject* object);
// Links parents, flattens inherited events and collision events.
void Object_LinkParents();

// The "OBJT" reader over the file block: chunk (length bytes) lies inside
// file (fileSize bytes); offsets in the chunk are file offsets. Adds the
// internal object at the end. False (nothing half-loaded kept) for a bad chunk.
bool Object_Load(const uint8_t* chunk, uint32_t length, const uint8_t* file, uint64_t fileSize,
                 int bytecodeVersion);
// The text of the last load failure.
const char* Object_LoadError();

CObject* Object_Get(int32_t index);
bool Object_Exists(int32_t index);
const char* Object_Name(int32_t index);  // "<undefined>" when none
int32_t Object_FindByName(const char* name);
bool Object_Delete(int32_t index);
void Object_ClearAllInstanceLists();
bool Object_Prepare();

// Walks the registry in bucket order: start with a null CHash iterator state.
CHash<CObject>* ObjectRegistry_Table();

// The data-file loader's calls: the reset of a full load and the OBJT chunk.
void Object_Reset();
bool Object_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);
