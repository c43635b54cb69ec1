// Reads and writes of a variable by id on one object (user slots, members
// named like built-ins, built-in accessors), the owner names of targets for
// messages, and the world's target routines with their defaults.
#include <cstring>

#include "Files/Code/Array.h"
#include "Files/Code/BuiltinVariables.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/GCInternal.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/VM_Variables.h"

// The routines here only raise this mark, so a caller that tests it has to lower it before the
// operation it asks about.
bool g_VMNoInstance = false;

namespace {

inline bool IsInstance(const QBObjectBase* object) { return object->m_kind == OBJECT_KIND_INSTANCE; }

// The accessors take an instance; global accessors ignore it, so an object
// that is not an instance reaches them as null. An instance is a
// QBObjectBase at the start of it.
inline CInstance* AsInstance(QBObjectBase* object) {
  return IsInstance(object) ? reinterpret_cast<CInstance*>(object) : nullptr;
}

// Negative ids count as user ids, so they are looked up as slots and never index
// g_BuiltinVariables.
inline bool IsBuiltinId(int32_t id) { return id >= 0 && id < VARIABLE_USER_ID_FIRST; }

// Sets the array container for arrays made by the indexed read, for a scope.
struct IndexContainerScope {
  // The earlier container is kept and put back on leaving, so a read nested inside another hands
  // the outer one its container again.
  explicit IndexContainerScope(QBObjectBase* object) : m_saved(g_ArrayIndexContainer) {
    g_ArrayIndexContainer = object;
  }
  ~IndexContainerScope() { g_ArrayIndexContainer = m_saved; }
  QBObjectBase* m_saved;
};

// The owner is the object whose slot was found, which for an inherited variable is the prototype
// and not the object asked. It is rooted because the slot lives in it and must outlast the read.
bool ReadSlotValue(QBObjectBase* owner, RValue* slot, int32_t arrayIndex, RValue* result, bool makeArray) {
  IndexContainerScope container(owner);
  GCRootScope root(owner);
  return RValue_GetIndexed(result, slot, arrayIndex, makeArray, makeArray);
}

void WriteSlot(QBObjectBase* object, RValue* slot, int32_t arrayIndex, const RValue* value) {
  GCRootScope root(object);
  RValue_SetIndexed(slot, value, arrayIndex);
}

// The defaults: a world without instances.
bool NoInstanceGet(int32_t, int32_t, int32_t, RValue*, bool, bool) {
  // A read fails silently and leaves only this mark, while a write reports an error instead.
  g_VMNoInstance = true;
  return false;
}
bool NoInstanceSet(int32_t target, int32_t, int32_t, RValue*) {
  // Only -3, object indices and instance ids name world instances; a target such as -1 or -2 fails
  // here without a message.
  if (target == -3 || target >= 0) Error_Report("Unable to find any instance for object index '%d'", target);
  return false;
}
CInstance* NoInstance(int32_t) { return nullptr; }
int32_t NoInstanceId(const CInstance*) { return -1; }
const char* NoObjectName(const CInstance*) { return nullptr; }

}  // namespace

// The entries follow the field order of VMWorldAccess. NoInstance stands twice, for firstInstance
// and for readInstance, which share a signature.
VMWorldAccess g_VMWorld = {&NoInstanceGet, &NoInstanceSet, &NoInstance, &NoInstanceId, &NoObjectName, &NoInstance};

// ---------------------------------------------------------------------------
// On one object

bool Variable_ReadUserSlot(QBObjectBase* object, int32_t id, int32_t arrayIndex, RValue* result, bool makeArray) {
  // An own slot hides the prototype's. The search goes one step up and does not follow the
  // prototype's own prototype.
  if (RValue* own = object->FindSlot(id)) return ReadSlotValue(object, own, arrayIndex, result, makeArray);
  if (QBObjectBase* proto = object->m_prototype) {
    if (RValue* inherited = proto->FindSlot(id)) return ReadSlotValue(proto, inherited, arrayIndex, result, makeArray);
  }
  return false;
}

bool Variable_GetValueOfObject(QBObjectBase* object, int32_t id, int32_t arrayIndex, RValue* result, bool makeArray,
                               bool extra) {
  // The result is emptied before anything can fail, so after a false return it holds no old value.
  // It must therefore come in initialised, and must not be the slot being read.
  RValue_Free(result);
  RValue_Init(result);
  if (!object) return false;
  if (!IsBuiltinId(id)) {
    if (Variable_ReadUserSlot(object, id, arrayIndex, result, makeArray)) return true;
    // With makeArray a missing variable comes into being as an array, on the object itself and
    // never on its prototype.
    if (!makeArray) return false;
    RValue* slot = object->GetSlot(id);
    Array_MakeIn(slot, object);
    return ReadSlotValue(object, slot, arrayIndex, result, makeArray);
  }
  if (id < g_BuiltinVariableFirstGlobal && !IsInstance(object)) {
    if (RValue* own = object->FindSlot(id)) return ReadSlotValue(object, own, arrayIndex, result, makeArray);
    // A struct can hold a member named like a built-in under another id, so the built-in's name is
    // turned into a slot id and tried second. When both ids are equal the first lookup has already
    // answered.
    const int named = id < g_BuiltinVariableCount ? QBObject_FindSlotId(g_BuiltinVariables[id].name) : -1;
    if (named >= 0 && named != id) {
      if (RValue* slot = object->FindSlot(named)) return ReadSlotValue(object, slot, arrayIndex, result, makeArray);
    }
    return false;
  }
  if (id >= g_BuiltinVariableCount || !g_BuiltinVariables[id].getter) return false;
  // An object that is not an instance gets this far only with an id from
  // g_BuiltinVariableFirstGlobal up, where the getter can do without an instance.
  return g_BuiltinVariables[id].getter(AsInstance(object), arrayIndex, result);
}

bool Variable_SetValueOfObject(QBObjectBase* object, int32_t id, int32_t arrayIndex, RValue* value) {
  if (!object) return false;
  // The write goes to the object's own slot even when the prototype has the variable. For a
  // built-in name on a struct that is the slot of the built-in id, which the read tries first.
  if (!IsBuiltinId(id) || (id < g_BuiltinVariableFirstGlobal && !IsInstance(object))) {
    WriteSlot(object, object->GetSlot(id), arrayIndex, value);
    return true;
  }
  if (id >= g_BuiltinVariableCount) return false;
  const BuiltinVariable& e = g_BuiltinVariables[id];
  // A read-only built-in is refused with a message before its setter is looked at; an id past the
  // table fails quietly above.
  if (!e.canSet) {
    Error_Report("unable to set built in variable %s\n", e.name);
    return false;
  }
  return e.setter(AsInstance(object), arrayIndex, value);
}

// ---------------------------------------------------------------------------
// Targets

QBObjectBase* VM_FirstOfTarget(CInstance* self, CInstance* other, int32_t target) {
  CInstance* first = nullptr;
  if (target == -1) first = self;
  else if (target == -2) first = other;
  else if (target == -3 || target >= 0) first = g_VMWorld.firstInstance(target);
  // Self and other may be structs, so callers check m_kind before they use the result as an
  // instance.
  return reinterpret_cast<QBObjectBase*>(first);
}

const char* VM_GetOwnerName(CInstance* self, CInstance* other, int32_t target) {
  QBObjectBase* object = VM_FirstOfTarget(self, other, target);
  if (!object) {
    // The mark is raised only when the target finds nothing; an object without a name gives the
    // same text but leaves the mark alone.
    g_VMNoInstance = true;
    return "<unknown_object>";
  }
  switch (object->m_kind) {
    case OBJECT_KIND_INSTANCE: {
      const char* name = g_VMWorld.instanceObjectName(reinterpret_cast<const CInstance*>(object));
      return name ? name : "<unknown_object>";
    }
    case OBJECT_KIND_ACCESSOR:
      return "accessor";
    case OBJECT_KIND_SCRIPTREF:
      return "function";
    default:
      break;
  }
  const char* name = object->m_class;
  if (!name) return "<unknown_object>";
  if (std::strncmp(name, "___struct___", 12) == 0) return "struct";
  // The 11 characters of the prefix are skipped, so "tsl_Script_move" gives "move". The result
  // points into the class name and is not a copy.
  if (std::strncmp(name, "tsl_Script_", 11) == 0) return name + 11;
  return name;
}
