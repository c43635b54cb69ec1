// Script objects: the record behind every VALUE_OBJECT, and the base of
// arrays, instances, script references and collector proxies.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Platform/Hash.h"

struct GCDeferredLists;
class CInstance;

enum QBObjectKind : int32_t {
  OBJECT_KIND_PLAIN = 0,
  OBJECT_KIND_INSTANCE = 1,
  OBJECT_KIND_ACCESSOR = 2,
  OBJECT_KIND_SCRIPTREF = 3,
  OBJECT_KIND_PROPERTY = 4,
  OBJECT_KIND_ARRAY = 5,
  OBJECT_KIND_CONTAINER = 6,
  OBJECT_KIND_COUNT = 19,
};

constexpr uint32_t QBOBJECT_FLAG_EXTENSIBLE = 1;
constexpr uint32_t QBOBJECT_FLAG_DISPOSED = 2;
constexpr uint32_t QBOBJECT_FLAG_SCRIPT_METHOD = 4;
// The fixed slots serve the ids of locals as a compiler numbers them (from
// QBOBJECT_LOCAL_ID_FIRST up) instead of ids from 0: a locals object whose
// code's locals carry such ids.
constexpr uint32_t QBOBJECT_FLAG_LOCAL_IDS = 8;
constexpr int32_t QBOBJECT_LOCAL_ID_FIRST = 100000;

// The routine of every built-in: (result, self, other, argument count, arguments).
using BuiltinRoutine = void (*)(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// A native routine with the script-function shape: (self, other, result, argument count, argument pointers).
using ScriptRoutine = RValue& (*)(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);

// Slot map of a script object: slot id -> 16-byte value cell.
using QBSlotMap = CHashMap<int32_t, RValue*>;
// Pointer set of the collector (remembered sets, the object container).
using QBObjectSet = CHashMap<QBObjectBase*, QBObjectBase*>;

// A fresh value for QBObjectBase::m_cellStamp (never 0; safe from any thread).
uint64_t QBObject_NewCellStamp();

class CInstanceBase {
 public:
  RValue* m_yyvars = nullptr;  // fixed slot array, or null
  virtual ~CInstanceBase() = default;
  virtual RValue* GetVarRef(int slot) = 0;
};

class QBObjectBase : public CInstanceBase {
 public:
  QBObjectBase(int slotCount, uint32_t defaultKind);
  ~QBObjectBase() override;

  RValue* GetVarRef(int slot) override;
  virtual void Mark(uint32_t* markBits, int bitCount);
  virtual bool MarkSelf(uint32_t* markBits, int bitCount);
  virtual void MarkChildren(uint32_t* markBits, int bitCount);
  virtual void Free(bool keepMap);
  virtual void FreeDeferred(bool keepMap, GCDeferredLists* lists);
  virtual void PreFree() {}

  // The base marking step for Mark and its overrides: sets the mark for the
  // current pass and pushes the prototype and every object held in the slots.
  // True when the object was marked for the first time in this pass (an
  // override then marks its own children); false when it was marked already
  // or lies in an older generation than the one being collected.
  bool MarkBase(uint32_t* markBits, int bitCount);

  // Slot access. The fixed slot array serves the ids from FixedFirstId() up,
  // as many as it has room for; any other id goes to the slot map.
  int32_t FixedFirstId() const { return (m_flags & QBOBJECT_FLAG_LOCAL_IDS) ? QBOBJECT_LOCAL_ID_FIRST : 0; }
  RValue* FixedSlot(int32_t id) const {
    const int64_t i = int64_t(id) - FixedFirstId();
    return m_yyvars && i >= 0 && i < m_numVars ? &m_yyvars[i] : nullptr;
  }
  RValue* GetSlot(int slot);
  RValue* FindSlot(int slot);
  RValue* FindOrAllocSlot(int slot);
  RValue* FindSlotInMap(int slot);
  RValue* GetValueByName(const char* name);
  RValue* FindValue(const char* name);
  bool HasValue(const char* name);
  bool IsExtensible() const { return (m_flags & QBOBJECT_FLAG_EXTENSIBLE) != 0; }

  // Property defines: nothing happens on an object that is not extensible.
  void AddString(const char* name, const char* text, uint32_t attributes);
  void AddRValue(const char* name, const RValue* value, uint32_t attributes);
  void AddInt(const char* name, int64_t value, uint32_t attributes);
  void AddReal(const char* name, double value, uint32_t attributes);
  void AddObject(const char* name, QBObjectBase* object, uint32_t attributes);
  void AddPointer(const char* name, void* pointer, uint32_t attributes);
  void AddBool(const char* name, bool value, uint32_t attributes);
  void AddProperty(const char* name, ScriptRoutine getter, ScriptRoutine setter, uint32_t attributes);

  void CloneSlots(QBObjectBase* source);
  // The body of Free and FreeDeferred: releases slots (deferring string and
  // array releases when lists are given), the regular-expression data and the prototype.
  static void FreeContents(QBObjectBase* object, bool keepMap, GCDeferredLists* lists);

  // The record is laid out by use. Its first cache line holds what marking
  // reads and writes and what allocation sets; its second holds the slot map
  // with room for one entry and one value cell, so that marking an object with
  // a single member reads two adjacent lines and nothing else. The fields that
  // only some objects use (scripts' scopes, regular expressions, own-property
  // routines, class names, the free-list link and, in its place while the
  // object lives, the cell stamp) follow in a third line that marking never reads.
  QBSlotMap* m_yyvarsMap = nullptr;
  QBObjectBase* m_prototype = nullptr;
  int32_t m_numVars = 0;
  uint32_t m_flags = QBOBJECT_FLAG_EXTENSIBLE;
  uint32_t m_visitedPass = 0;
  int8_t m_generation = 0;
  // Bit g set exactly while the object is in generation g's remembered set.
  uint8_t m_remembered = 0;
  bool m_inlineCellInUse = false;  // a slot of the map holds m_inlineCell
  int8_t m_kind = OBJECT_KIND_PLAIN;
  int32_t m_slot = -1;  // index in the collector's object table
  uint32_t m_defaultKind = VALUE_UNSET;
  int32_t m_capacity = 0;
  uint32_t m_creationPass = 0;

  // The slot map itself (m_yyvarsMap points here while the object has a map),
  // made over the entry below until it outgrows it, and the object's own value
  // cell, handed out before the shared cells.
  alignas(QBSlotMap) unsigned char m_mapSpace[sizeof(QBSlotMap)];
  QBSlotMap::Element m_inlineEntry[1];
  RValue m_inlineCell;

  union {
    // The next record of a free list, while the object waits in one.
    QBObjectBase* m_pNextFree = nullptr;
    // While the object lives: a number no other object or earlier state of
    // this one had (QBObject_NewCellStamp), taken at its making and again
    // whenever value cells of its slot map can go away. A cell found in the
    // map stays the object's cell for that id while the number is the same.
    uint64_t m_cellStamp;
  };
  QBObjectBase* m_pEnclosingScope = nullptr;
  void* m_pcre = nullptr;
  void* m_pcreExtra = nullptr;
  const char* m_class = nullptr;
  void* m_getOwnProperty = nullptr;
  void* m_deleteProperty = nullptr;
  void* m_defineOwnProperty = nullptr;
};

// A function or method value (object kind 3).
class CScriptRef : public QBObjectBase {
 public:
  CScriptRef();
  ~CScriptRef() override;

  void* m_callScript = nullptr;              // the script record when the function has code
  BuiltinRoutine m_callBuiltin = nullptr;    // set for a built-in found by name
  ScriptRoutine m_callNative = nullptr;      // compiled function when there is no script record
  RValue m_functionValue;                    // kept alive by the reference
  RValue m_boundSelf;                        // an object here is self for calls
  QBObjectBase* m_staticObject = nullptr;    // the script's static-variable object
  void* m_hasInstance = nullptr;
  void* m_construct = nullptr;
  const char* m_name = nullptr;
};

// The set of objects kept alive on behalf of engine code (object kind 6).
class GCObjectContainer : public QBObjectBase {
 public:
  GCObjectContainer();
  ~GCObjectContainer() override;

  void Mark(uint32_t* markBits, int bitCount) override;
  void Free(bool keepMap) override;
  void FreeDeferred(bool keepMap, GCDeferredLists* lists) override;

  QBObjectSet* m_objects = nullptr;
};

// The global object (the global scope; generation 3) and the object container
// stored in its "ObjectContainer" property. Both null until the loader makes them.
extern QBObjectBase* g_GlobalObject;
extern GCObjectContainer* g_ObjectContainer;

QBObjectBase* QBObjectBase_Alloc(int slotCount, uint32_t defaultKind, int objectKind, bool withFixedSlots);
void QBObjectBase_FreeAllPooled();
// Head of the free list of an object kind (pooled objects of kinds 0, 2 and 4).
QBObjectBase*& QBObjectBase_FreeList(int kind);
int QBObjectBase_PooledCount(int kind);

void GCObjectContainer_Add(QBObjectBase* object);
void GCObjectContainer_Remove(QBObjectBase* object);

// 16-byte value cells of the slot maps: recycled cells first, then the pool.
RValue* QBObject_AllocCell();
void QBObject_RecycleCell(RValue* cell);
// Puts a chain of cells (linked through their payload) in front of the recycled list.
void QBObject_RecycleCells(RValue* head, RValue* tail);

// Releases a value by kind (string reference, array reference with the owner
// set when unowned, owned pointer deleted); kind and payload are left alone.
void QBObject_ReleaseValue(RValue* value);

// Engine property objects (object kind 4, class "Property").
QBObjectBase* Property_Create(void* context, ScriptRoutine getter, ScriptRoutine setter);
// Records of engine property objects in existence (live or pooled): while
// there are none, no value can hold one and its object need not be looked at.
extern int g_PropertyRecords;
// True when the value's kind word is exactly VALUE_OBJECT holding an engine property object.
bool Property_IsPropertyValue(const RValue* value);
void Property_Get(RValue* result, const RValue* source, int32_t index);
void Property_Set(RValue* target, const RValue* source, int32_t index);

// The per-function static object ("[[Method]]") and the function text.
QBObjectBase* QBObjectBase_CreateMethodObject();
// Native routine: self is the function value's CScriptRef.
TESSARO_BUILTIN(CScriptRef_ToString);

// Name lookups used by the by-name slot operations: the variable-name registry
// by default; tests may install others.
struct QBObjectNameRegistry {
  int (*find)(const char* name);       // id, or -1 when the name is not registered
  int (*findAlloc)(const char* name);  // id, registering the name when new
  int (*findBuiltin)(const char* name);  // built-in variable index, or -1
};
void QBObject_SetNameRegistry(const QBObjectNameRegistry& registry);
