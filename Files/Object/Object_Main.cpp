// The object registry: lookup by index, loading the "OBJT" chunk, linking
// parents and flattening inherited events.
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Animation/SkeletonInstance.h"
#include "Files/Code/CodeChunks.h"
#include "Files/Code/Error.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/InstanceIdTable.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Object/Object.h"
#include "Platform/GameData.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

bool g_ObjectSpriteMarkerSeen = false;

namespace {

CHash<CObject>* s_registry = nullptr;
// One past the highest index in use, not the number of objects: indices skipped in the chunk still
// count. Loops over indices and the guards on parent walks use it as their bound.
int32_t s_objectCount = 0;
int32_t s_internalIndex = 0;
char s_loadError[256] = {};

bool LoadFail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Always returns false, so a caller can record the reason and fail in one statement. Longer text
// is cut to the buffer.
bool LoadFail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(s_loadError, sizeof s_loadError, format, args);
  va_end(args);
  return false;
}

CHash<CObject>& Registry() {
  if (!s_registry) s_registry = new CHash<CObject>(512);
  return *s_registry;
}

uint32_t ReadU32(const uint8_t* p) { return Bytes_U32(p); }

// A view of the file block: every read is checked against its end.
struct FileSpan {
  const uint8_t* data;
  uint64_t size;
  // Compares by subtraction because offset + bytes could wrap. With a size of 100, 4 bytes at 96
  // fit (4 <= 4), while at 97 they do not (4 > 3).
  bool Has(uint64_t offset, uint64_t bytes) const { return offset <= size && bytes <= size - offset; }
  bool U32(uint64_t offset, uint32_t* out) const {
    if (!Has(offset, 4)) return false;
    *out = ReadU32(data + offset);
    return true;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Loading

bool CEvent::LoadFromChunk(const uint8_t* record, const uint8_t* file, uint64_t fileSize) {
  const FileSpan span{file, fileSize};
  const uint64_t at = static_cast<uint64_t>(record - file);
  uint32_t actionCount, actionOffset, codeId;
  if (!span.U32(at + 4, &actionCount) || !span.U32(at + 8, &actionOffset)) return false;
  // An event without actions is valid and gets code -1; its action offset is not followed.
  if (actionCount == 0) {
    SetCode(-1);
    return true;
  }
  // Takes the code id from the one action the offset leads to, whatever actionCount says.
  if (!span.U32(uint64_t(actionOffset) + 32, &codeId)) return false;
  SetCode(static_cast<int32_t>(codeId));
  return true;
}

// On failure the object may be partly filled, so the caller must discard it, as Object_Load does.
bool CObject::LoadFromChunk(const uint8_t* record, const uint8_t* file, uint64_t fileSize, int version) {
  Clear();
  const FileSpan span{file, fileSize};
  const uint64_t at = static_cast<uint64_t>(record - file);
  // Covers the fixed fields up to the physics point count, so the I32, F32 and ReadU32 calls on
  // them below need no check of their own.
  const uint64_t fixed = version >= 6 ? 68 : 32;
  if (!span.Has(at, fixed)) return LoadFail("object %d: record outside the file", m_index);
  const uint8_t* r = record;
  auto I32 = [&](int off) { return static_cast<int32_t>(ReadU32(r + off)); };
  auto F32 = [&](int off) {
    float f;
    std::memcpy(&f, r + off, 4);
    return f;
  };

  int32_t sprite = I32(4);
  // The top bit is stripped only when the three bits below it are clear. 0x80000005 becomes sprite
  // 5 and sets the marker, while -1 has those bits set and stays -1.
  if ((sprite & 0x70000000) == 0 && sprite < 0) {
    sprite &= 0x7FFFFFFF;
    g_ObjectSpriteMarkerSeen = true;
  }
  m_spriteIndex = sprite;
  // Replaces the default from Clear, which has the visible flag on; here visibility comes from the
  // record.
  m_flags = OBJECT_FLAG_COLLISIONS_ENABLED;
  if (ReadU32(r + 8)) m_flags |= OBJECT_FLAG_VISIBLE;
  if (ReadU32(r + 12)) m_flags |= OBJECT_FLAG_SOLID;
  m_depth = I32(16);
  if (ReadU32(r + 20)) m_flags |= OBJECT_FLAG_PERSISTENT;
  m_parentIndex = I32(24);
  m_maskIndex = I32(28);

  uint64_t events = at + 32;
  if (version >= 6) {
    m_usesPhysics = ReadU32(r + 32) != 0;
    m_sensor = ReadU32(r + 36) != 0;
    m_shapeKind = I32(40);
    m_density = F32(44);
    m_restitution = F32(48);
    m_collisionGroup = I32(52);
    m_linearDamping = F32(56);
    m_angularDamping = F32(60);
    const uint32_t points = ReadU32(r + 64);
    uint64_t pointsAt = at + 68;
    // From version 9 on, 12 more bytes hold friction, awake and kinematic, which moves the points
    // from offset 68 to 80. Older records get fixed values instead.
    if (version >= 9) {
      if (!span.Has(at + 68, 12)) return LoadFail("object %d: record outside the file", m_index);
      m_friction = F32(68);
      m_awake = ReadU32(r + 72) != 0;
      m_kinematic = ReadU32(r + 76) != 0;
      pointsAt = at + 80;
    } else {
      m_friction = 0.2f;
      m_awake = true;
      m_kinematic = false;
    }
    // Checked before the allocation, so a corrupt count fails here instead of asking for a huge
    // block.
    if (!span.Has(pointsAt, uint64_t(points) * 8))
      return LoadFail("object %d: %u physics points run past the file", m_index, points);
    m_pointCount = static_cast<int32_t>(points);
    if (points) {
      m_physicsPoints = new PhysicsPoint[points];
      std::memcpy(m_physicsPoints, file + pointsAt, uint64_t(points) * 8);
    }
    // The event table follows the points directly: a version 9 record with 4 points has it at 80 +
    // 32 = 112 bytes from its start.
    events = pointsAt + uint64_t(points) * 8;
  }

  uint32_t typeCount;
  if (!span.U32(events, &typeCount)) return LoadFail("object %d: event table outside the file", m_index);
  if (!span.Has(events + 4, uint64_t(typeCount) * 4))
    return LoadFail("object %d: %u event types run past the file", m_index, typeCount);
  for (uint32_t t = 0; t < typeCount; t++) {
    // The position in this table is the event type, and each entry is a file offset to a list of
    // that type's event records.
    const uint32_t listAt = ReadU32(file + events + 4 + 4ull * t);
    uint32_t m;
    if (!span.U32(listAt, &m) || !span.Has(uint64_t(listAt) + 4, uint64_t(m) * 4))
      return LoadFail("object %d: event list %u outside the file", m_index, t);
    for (uint32_t k = 0; k < m; k++) {
      const uint32_t eventAt = ReadU32(file + listAt + 4 + 4ull * k);
      if (!span.Has(eventAt, 12)) return LoadFail("object %d: event record outside the file", m_index);
      // The event belongs to this function until AddEvent puts it in the map, so both failure
      // paths before that delete it.
      auto* event = new CEvent(-1, m_index);
      if (!event->LoadFromChunk(file + eventAt, file, fileSize)) {
        delete event;
        return LoadFail("object %d: action record outside the file", m_index);
      }
      const int32_t subtype = static_cast<int32_t>(ReadU32(file + eventAt));
      if (!Code_IndexInList(event->m_codeId)) {
        // Copied out because the message is built after the event has been deleted.
        const int32_t code = event->m_codeId;
        delete event;
        return LoadFail("object %d, event %u:%d names code entry %d, but the code list holds %lld",
                        m_index, t, subtype, code, static_cast<long long>(Code_ListCount()));
      }
      AddEvent(static_cast<int32_t>(t), subtype, event);
    }
  }
  return true;
}

bool Object_Load(const uint8_t* chunk, uint32_t length, const uint8_t* file, uint64_t fileSize, int version) {
  // Emptied so that the failure path below can tell whether a more exact reason was already
  // recorded.
  s_loadError[0] = 0;
  const FileSpan span{file, fileSize};
  // The pointer order is tested first, since a negative difference would turn into a huge unsigned
  // offset.
  if (chunk < file || !span.Has(static_cast<uint64_t>(chunk - file), length))
    return LoadFail("OBJT chunk outside the file");
  if (length < 4) return LoadFail("OBJT chunk too short");
  const uint32_t count = ReadU32(chunk);
  if (uint64_t(count) * 4 > length - 4) return LoadFail("OBJT count %u runs past the chunk", count);
  // The count must stay below the limit because the internal object takes the index equal to it:
  // with 99999 objects it gets index 99999, still an object index.
  if (count >= static_cast<uint32_t>(OBJECT_INDEX_LIMIT)) return LoadFail("OBJT count %u too large", count);

  // A later "OBJT" chunk replaces what an earlier one loaded: two objects of
  // one index in the registry would shadow each other and share events.
  if (s_registry && s_registry->Count() > 0) ObjectRegistry_Init();

  // Every record is read before any object is registered, so a failure
  // leaves nothing of this chunk in the registry.
  std::vector<CObject*> loaded;
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t offset = ReadU32(chunk + 4 + 4ull * i);
    // A zero offset leaves a gap at this index; the objects after it keep their numbers.
    if (offset == 0) continue;
    auto* object = new CObject(static_cast<int32_t>(i));
    const char* name = nullptr;
    bool ok = span.Has(offset, 4) && object->LoadFromChunk(file + offset, file, fileSize, version);
    if (ok && !GameData_Text(file, fileSize, ReadU32(file + offset), &name))
      ok = LoadFail("object %u: bad name offset", i);
    if (!ok) {
      if (!s_loadError[0]) LoadFail("object %u: record outside the file", i);
      delete object;
      for (CObject* o : loaded) delete o;
      return false;
    }
    object->SetName(name);
    loaded.push_back(object);
  }
  // The order matters from here on. Parents are looked up in the registry, so every object must be
  // in it before linking, and the count must be set because the parent walks are bounded by it.
  for (CObject* o : loaded) Registry().Insert(o->m_index, o);
  s_objectCount = static_cast<int32_t>(count);
  Object_LinkParents();
  ObjectRegistry_AddInternalObject();
  return true;
}

const char* Object_LoadError() { return s_loadError; }

void Object_Reset() { ObjectRegistry_Init(); }

bool Object_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data) {
  // The size used below is that of the loaded file, so it is a valid bound only for that same
  // block.
  if (data != g_GameData.data) return GameData_Fail("OBJT: the chunk is not in the loaded file");
  if (!Object_Load(chunk, length, data, g_GameData.size, g_BytecodeVersion))
    return GameData_Fail("OBJT: %s", Object_LoadError());
  return true;
}

// ---------------------------------------------------------------------------
// Registry

void ObjectRegistry_Init() {
  // Frees what is there first, so it can also be called to start over with a filled registry.
  ObjectRegistry_Free();
  g_ErrorServices.objectName = &Object_Name;
  g_SkeletonEventHook = [](CInstance* instance, int32_t subtype) {
    // The instance acts as both self and other in these events.
    Perform_Event(instance, instance, EVENT_OTHER, subtype);  // skeleton animation events
  };
  s_registry = new CHash<CObject>(512);
  s_objectCount = 0;
}

void ObjectRegistry_Free() {
  if (s_registry) {
    // The internal object goes separately only while it has no events and still bears its
    // generated name. The 20 characters compared are the fixed prefix, without the index after it.
    // Otherwise it is released with the rest.
    if (CObject* internal = s_registry->Find(s_internalIndex); internal && internal->m_events->Count() == 0 &&
        internal->m_pName && std::strncmp(internal->m_pName, "__QBInternalObject__", 20) == 0) {
      s_registry->Delete(s_internalIndex);
      delete internal;
    }
    // Instances point at their objects' lists: forget them before the objects
    // go; and drop inherited entries while every owner is still alive.
    CHash<CObject>::Iterator it(*s_registry);
    CObject* o;
    while (it.Next(nullptr, &o)) {
      o->ClearInstanceLists();
      o->ClearInheritedEvents();
    }
    s_registry->Clear(CHash<CObject>::kDelete);
    delete s_registry;
    s_registry = nullptr;
  }
  s_objectCount = 0;
  s_internalIndex = 0;
}

int32_t ObjectRegistry_AddInternalObject() {
  // Takes the first index past the current count and raises the count, so loops over the registry
  // include it.
  const int32_t index = s_objectCount;
  auto* object = new CObject(index);
  const std::string name = "__QBInternalObject__" + std::to_string(index);
  object->SetName(name.c_str());
  Registry().Insert(index, object);
  s_internalIndex = index;
  s_objectCount = index + 1;
  return index;
}

int32_t ObjectRegistry_Count() { return s_objectCount; }
int32_t ObjectRegistry_InternalIndex() { return s_internalIndex; }
CHash<CObject>* ObjectRegistry_Table() { return &Registry(); }

void ObjectRegistry_Insert(CObject* object) {
  Registry().Insert(object->m_index, object);
  // Inserting index 10 while the count is 4 raises it to 11; the indices between simply find no
  // object.
  if (object->m_index >= s_objectCount) s_objectCount = object->m_index + 1;
}

void Object_LinkParents() {
  CHash<CObject>& reg = Registry();
  {
    CHash<CObject>::Iterator it(reg);
    CObject* o;
    while (it.Next(nullptr, &o)) {
      const int32_t p = o->m_parentIndex;
      if (p < 0 || p >= OBJECT_INDEX_LIMIT || p == o->m_index) continue;
      CObject* parent = reg.Find(p);
      if (!parent) continue;
      // A parent chain that would come back to this object is not linked.
      bool cycle = false;
      // Ends because the links made so far hold no cycle. If A and B name each other as parent,
      // the one visited first is linked, and the other then finds itself in the chain and stays
      // without a parent.
      for (CObject* a = parent; a; a = a->m_pParent) {
        if (a == o) {
          cycle = true;
          break;
        }
      }
      if (cycle) continue;
      o->m_pParent = parent;
      parent->m_children->Insert(o->m_index, o);
    }
  }
  const auto start = std::chrono::steady_clock::now();
  {
    CHash<CObject>::Iterator it(reg);
    CObject* o;
    while (it.Next(nullptr, &o)) o->InheritEvents();
  }
  {
    // A second pass, because expanding collisions works on the flattened maps: every object must
    // have its inherited events before the first one is expanded.
    CHash<CObject>::Iterator it(reg);
    CObject* o;
    while (it.Next(nullptr, &o)) o->InheritCollisionEvents();
  }
  const long micros = static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
  if (g_DebugConsole) g_DebugConsole->Output("Collision Event time(microsecs)=%ld\n", micros);
}

// Unlike Registry(), this does not create the table, so a lookup before loading just gives null.
CObject* Object_Get(int32_t index) { return s_registry ? s_registry->Find(index) : nullptr; }
bool Object_Exists(int32_t index) { return Object_Get(index) != nullptr; }

const char* Object_Name(int32_t index) {
  CObject* o = Object_Get(index);
  return (o && o->m_pName) ? o->m_pName : "<undefined>";
}

// With duplicate names the first match in bucket order is returned, which need not be the lowest
// index. A null name or no match gives -1.
int32_t Object_FindByName(const char* name) {
  if (!s_registry || !name) return -1;
  CHash<CObject>::Iterator it(*s_registry);
  int32_t key;
  CObject* o;
  while (it.Next(&key, &o))
    if (o->m_pName && std::strcmp(o->m_pName, name) == 0) return key;
  return -1;
}

bool Object_Delete(int32_t index) {
  CObject* victim = Object_Get(index);
  // An index without an object counts as already deleted, so the result is true.
  if (!victim) return true;
  // Taken out first so that the loop below does not visit the victim, whose own events are left
  // for its destructor.
  s_registry->Delete(index);
  // Other objects must not keep the deleted object's events or point at it.
  CHash<CObject>::Iterator it(*s_registry);
  CObject* o;
  while (it.Next(nullptr, &o)) {
    // The walk starts afresh after each removal instead of continuing in a map that has just
    // changed; it ends when a full pass removes nothing. Null entries are removed as well.
    for (;;) {
      bool removed = false;
      int i = 0;
      int64_t key;
      while (CEvent** e = o->m_events->GetNext(i, &key)) {
        if (*e && (*e)->m_owner != index) continue;
        o->m_events->Remove(key);
        removed = true;
        break;
      }
      if (!removed) break;
    }
    if (o->m_pParent == victim) o->m_pParent = nullptr;
    o->m_children->Remove(index);
  }
  // Instances keep their object index but no longer point at the type.
  InstanceTable()->ForEach([victim](CInstance* inst) {
    if (inst->m_pObject == victim) inst->m_pObject = nullptr;
    if (inst->m_pPreviousObject == victim) inst->m_pPreviousObject = nullptr;
  });
  // Must come last: the destructor deletes the object's events, which other maps may have shared
  // until the loop above.
  delete victim;
  return true;
}

// Only the membership of the lists is dropped; the instances and the objects themselves stay.
void Object_ClearAllInstanceLists() {
  if (!s_registry) return;
  CHash<CObject>::Iterator it(*s_registry);
  CObject* o;
  while (it.Next(nullptr, &o)) o->ClearInstanceLists();
}

bool Object_Prepare() {
  if (g_LoaderConsole) g_LoaderConsole->Output("Preparing %d objects:\n", s_objectCount);
  return true;
}
