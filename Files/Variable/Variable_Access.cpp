// Reads and writes of a variable by id on a target (every instance of the
// room, an object index with its descendants, an instance id), and the
// world's target routines the interpreter reaches through g_VMWorld.
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/InstanceIterator.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Variable/Variable.h"

namespace {

// Negative ids are not built-in and so take the user path in ReadInstance.
inline bool IsBuiltinId(int32_t id) { return id >= 0 && id < VARIABLE_USER_ID_FIRST; }

// The read of one instance found by a target: user ids by slot, built-in ids
// through the object read.
bool ReadInstance(CInstance* inst, int32_t id, int32_t arrayIndex, RValue* result, bool makeArray, bool extra) {
  if (IsBuiltinId(id)) return Variable_GetValueOfObject(inst, id, arrayIndex, result, makeArray, extra);
  return Variable_ReadUserSlot(inst, id, arrayIndex, result, makeArray);
}

// The write of one instance found by a target: user ids by slot (created when
// missing), built-in ids through their setters.
void WriteInstance(CInstance* inst, int32_t id, int32_t arrayIndex, RValue* value) {
  // The setter's result is dropped, which is why Variable_SetValue cannot tell its caller that a
  // single write failed.
  Variable_SetValueOfObject(inst, id, arrayIndex, value);
}

// Accepts null, so callers can pass the result of Object_Get unchecked.
CInstance* FirstLiveOfObject(CObject* object) {
  if (!object) return nullptr;
  for (ObjectInstanceNode* n = object->m_instancesAll.head; n; n = n->next)
    if (n->instance->IsLive()) return n->instance;
  return nullptr;
}

// Finds the first live instance on a deferred list that belongs to the object. With byAncestor a
// descendant of the object also matches; without it only the exact object index does. List order
// decides, so a descendant placed earlier wins over an exact match further on.
CInstance* FirstLiveInList(const InstancePtrList& list, int32_t objectIndex, bool byAncestor) {
  for (int32_t i = 0; i < list.count; i++) {
    CInstance* inst = list.items[i];
    if (!inst->IsLive()) continue;
    if (inst->m_objectIndex == objectIndex) return inst;
    if (byAncestor && inst->m_pObject && inst->m_pObject->HasAncestor(objectIndex)) return inst;
  }
  return nullptr;
}

// The range is tested before Object_Get, and the text is never null, so it can go straight into a
// %s.
const char* ObjectNameOrNull(int32_t objectIndex) {
  CObject* object = objectIndex >= 0 && objectIndex < OBJECT_INDEX_LIMIT ? Object_Get(objectIndex) : nullptr;
  return object && object->m_pName ? object->m_pName : "(null)";
}

}  // namespace

// ---------------------------------------------------------------------------
// By target (compiled code)

bool Variable_GetValue(int32_t target, int32_t id, int32_t arrayIndex, RValue* result, bool makeArray, bool extra) {
  // The old value is released first, so result must hold an initialised value on entry. After a
  // failed lookup it no longer holds what the caller had in it.
  RValue_Free(result);
  RValue_Init(result);
  // Cleared so that the test after the reads sees only an index error raised by this call.
  Array_ClearIndexError();
  bool read = false;
  bool noInstance = false;
  if (target == VARIABLE_TARGET_ALL) {
    noInstance = true;
    if (g_RunRoom) {
      RValue one;
      RValue_Init(&one);
      // Every live instance is read and each success replaces the one before, so the last readable
      // one wins: values 1, 2 and 3 in list order give 3.
      for (CInstance* inst = g_RunRoom->m_Active.first; inst; inst = inst->m_pNext) {
        if (!inst->IsLive()) continue;
        noInstance = false;
        if (ReadInstance(inst, id, arrayIndex, &one, makeArray, extra)) {
          RValue_Free(result);
          *result = one;  // takes the reference
          // The reference now belongs to result; without this reset the next read or the final
          // free could release it a second time.
          RValue_Init(&one);
          read = true;
        }
      }
      RValue_Free(&one);
    }
  } else if (target >= INSTANCE_ID_FIRST) {
    CInstance* inst = Instance_Find(target);
    // An instance flagged as deleted may still be found by its id, and counts as no instance.
    if (inst && !(inst->m_instFlags & INSTANCE_FLAG_DELETED)) read = ReadInstance(inst, id, arrayIndex, result, makeArray, extra);
    else noInstance = true;
  } else if (target >= 0) {
    // The object's own list comes first, then the two deferred lists, where only an instance of
    // exactly this object counts.
    CInstance* inst = FirstLiveOfObject(Object_Get(target));
    if (!inst) inst = FirstLiveInList(g_ObjectChanges, target, false);
    if (!inst) inst = FirstLiveInList(g_ActivationChanges, target, false);
    if (inst) read = ReadInstance(inst, id, arrayIndex, result, makeArray, extra);
    else noInstance = true;
  } else {
    // Other negative targets fail without an error report.
    return false;
  }
  if (read) return true;
  // Reached only when no read succeeded. An index error is the most specific cause and is reported
  // first, then a missing instance, then a general failure.
  if (g_ArrayIndexError.raised) {
    Error_Report("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_ArrayIndexError.index,
                 g_ArrayIndexError.length, target, id, id, arrayIndex);
  } else if (noInstance) {
    Error_Report("Unable to find any instance for object index '%d' name '%s'", target, Object_Name(target));
  } else {
    Error_Report("Variable Get %d (%d, %d)", target, id, arrayIndex);
  }
  return false;
}

// Returns true even when no instance was there to write to; only a negative target other than -3
// gives false. SetOnTarget, the interpreter's counterpart, reports a missing instance instead.
bool Variable_SetValue(int32_t target, int32_t id, int32_t arrayIndex, RValue* value) {
  if (target == VARIABLE_TARGET_ALL) {
    if (!g_RunRoom) return true;
    CInstance* next = nullptr;
    for (CInstance* inst = g_RunRoom->m_Active.first; inst; inst = next) {
      // Taken before the write, so the walk can go on even if the write changes this instance's
      // link.
      next = inst->m_pNext;
      if (inst->IsLive()) WriteInstance(inst, id, arrayIndex, value);
    }
    return true;
  }
  if (target >= INSTANCE_ID_FIRST) {
    CInstance* inst = Instance_Find(target);
    if (inst && !(inst->m_instFlags & INSTANCE_FLAG_DELETED)) WriteInstance(inst, id, arrayIndex, value);
    return true;
  }
  if (target < 0) return false;
  // Each instance once, also when it is on the object's list and changed into the object.
  const uint32_t mark = Instance_NextGatherMark();
  if (CObject* object = Object_Get(target)) {
    for (ObjectInstanceNode* n = object->m_instancesAll.head; n; n = n->next) {
      CInstance* inst = n->instance;
      if (!inst->IsLive()) continue;
      inst->m_gatherMark = mark;
      WriteInstance(inst, id, arrayIndex, value);
    }
  }
  for (int32_t i = 0; i < g_ObjectChanges.count; i++) {
    CInstance* inst = g_ObjectChanges.items[i];
    if (inst->m_gatherMark == mark || !inst->IsLive() || inst->m_objectIndex != target) continue;
    inst->m_gatherMark = mark;
    WriteInstance(inst, id, arrayIndex, value);
  }
  return true;
}

// When the object's own list has a live instance, a match on the activation list is preferred,
// then one on the object-change list, and only then that first instance. Descendants match on both
// lists. Without a live instance on the object's own list, the error is reported and null
// returned.
CInstance* Instance_FindForObject(int32_t objectIndex) {
  CObject* object = objectIndex >= 0 && objectIndex < OBJECT_INDEX_LIMIT ? Object_Get(objectIndex) : nullptr;
  CInstance* first = FirstLiveOfObject(object);
  if (first) {
    if (CInstance* d = FirstLiveInList(g_ActivationChanges, objectIndex, true)) return d;
    if (CInstance* c = FirstLiveInList(g_ObjectChanges, objectIndex, true)) return c;
    return first;
  }
  Error_Report("Unable to find any instance for object index '%d' name '%s'", objectIndex,
               ObjectNameOrNull(objectIndex));
  return nullptr;
}

// ---------------------------------------------------------------------------
// By target (interpreter)

namespace {

// For -3 this stops at the first live instance, whereas Variable_GetValue goes through them all
// and keeps the last value read. On the deferred lists descendants match too. Null means that
// nothing live was found or that the target is another negative number.
CInstance* InstanceOfTarget(int32_t target) {
  CInstance* inst = nullptr;
  if (target == VARIABLE_TARGET_ALL) {
    if (g_RunRoom)
      for (CInstance* i = g_RunRoom->m_Active.first; i && !inst; i = i->m_pNext)
        if (i->IsLive()) inst = i;
  } else if (target >= INSTANCE_ID_FIRST) {
    inst = Instance_Find(target);
    if (inst && (inst->m_instFlags & INSTANCE_FLAG_DELETED)) inst = nullptr;
  } else if (target >= 0) {
    inst = FirstLiveOfObject(Object_Get(target));
    if (!inst) inst = FirstLiveInList(g_ObjectChanges, target, true);
    if (!inst) inst = FirstLiveInList(g_ActivationChanges, target, true);
  }
  return inst;
}

bool GetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* result, bool makeArray, bool extra) {
  // Reset on each call, so that after a false result the caller can tell a missing instance from a
  // variable that could not be read. Nothing is reported here.
  g_VMNoInstance = false;
  CInstance* const inst = InstanceOfTarget(target);
  if (!inst) {
    g_VMNoInstance = true;
    return false;
  }
  return Variable_GetValueOfObject(inst, id, arrayIndex, result, makeArray, extra);
}

// For -3 and object targets, true means that at least one live instance was reached, whatever its
// setter returned. For an instance id the setter's own result is passed on.
bool SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value) {
  if (target == VARIABLE_TARGET_ALL) {
    bool any = false;
    if (g_RunRoom) {
      CInstance* next = nullptr;
      for (CInstance* inst = g_RunRoom->m_Active.first; inst; inst = next) {
        next = inst->m_pNext;
        if (!inst->IsLive()) continue;
        any = true;
        Variable_SetValueOfObject(inst, id, arrayIndex, value);
      }
    }
    if (!any) Error_Report("Unable to find any instance for object index '%d'", target);
    return any;
  }
  if (target >= INSTANCE_ID_FIRST) {
    CInstance* inst = Instance_Find(target);
    if (!inst || (inst->m_instFlags & INSTANCE_FLAG_DELETED)) {
      Error_Report("Unable to find any instance for object index '%d'", target);
      return false;
    }
    return Variable_SetValueOfObject(inst, id, arrayIndex, value);
  }
  if (target < 0) return false;
  bool any = false;
  const uint32_t mark = Instance_NextGatherMark();
  // Shared by the three walks below: the mark lets an instance that stands on several lists be
  // written once, and any records that a live one was found.
  auto write = [&](CInstance* inst) {
    if (inst->m_gatherMark == mark || !inst->IsLive()) return;
    inst->m_gatherMark = mark;
    any = true;
    Variable_SetValueOfObject(inst, id, arrayIndex, value);
  };
  if (CObject* object = Object_Get(target))
    for (ObjectInstanceNode* n = object->m_instancesAll.head; n; n = n->next) write(n->instance);
  // Needed for the deferred lists, which hold instances of unrelated objects too; the object's own
  // list is written without this test.
  auto matches = [&](CInstance* inst) {
    return inst->m_objectIndex == target || (inst->m_pObject && inst->m_pObject->HasAncestor(target));
  };
  for (int32_t i = 0; i < g_ObjectChanges.count; i++)
    if (matches(g_ObjectChanges.items[i])) write(g_ObjectChanges.items[i]);
  for (int32_t i = 0; i < g_ActivationChanges.count; i++)
    if (matches(g_ActivationChanges.items[i])) write(g_ActivationChanges.items[i]);
  if (!any)
    Error_Report("Unable to find any instance for object index '%d' name '%s'", target, ObjectNameOrNull(target));
  return any;
}

CInstance* FirstInstance(int32_t target) {
  InstanceIterator it(nullptr, nullptr, target, false);
  return it.Get();
}

int32_t InstanceId(const CInstance* instance) { return instance->m_id; }

// Gives null for an instance without an object, so the caller has to allow for a missing name.
const char* InstanceObjectName(const CInstance* instance) {
  const CObject* type = instance->m_pObject;
  return type ? type->m_pName : nullptr;
}

}  // namespace

void Variable_InstallWorldAccess() {
  // The initialiser is positional. FirstInstance and InstanceOfTarget have the same signature, so
  // swapping these two would still compile and change which instance the interpreter gets.
  g_VMWorld = VMWorldAccess{&GetOnTarget, &SetOnTarget, &FirstInstance, &InstanceId, &InstanceObjectName, &InstanceOfTarget};
}
