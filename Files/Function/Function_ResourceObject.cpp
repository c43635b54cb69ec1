// The object, script and sound rows of the resource family: object type
// properties and the parent relation, running scripts and built-ins by id,
// script names and texts, and the sound table's rows.
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_ResourceRows.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Object/Object.h"
#include "Files/Option/Option_Main.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Script/Script.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Sound/Audio_Main.h"
#include "Platform/Console.h"

namespace {

// Script built-ins for object types, for running code by id, and for sounds. Property getters and
// setters work directly on the CObject record, while a new parent goes through SetParent, which
// keeps the parent link, the children maps, the instance lists and the event lists in step.
// script_execute splits ids at FUNCTION_ID_SCRIPT: lower ones run a built-in's row, the others a
// script on copies of the arguments. Several sound routines first ask Audio_NewSystemOn which
// system is in use. Three tables map script names to routines.
CObject* ObjectArg(RValue* args, int i = 0) { return Object_Get(Arg_GetInt32(args, i)); }

TESSARO_BUILTIN(F_ObjectGetName) { RValue_SetString(result, Object_Name(Arg_GetInt32(args, 0))); }
TESSARO_BUILTIN(F_ObjectExists) { RValue_SetReal(result, Object_Exists(Arg_GetInt32(args, 0)) ? 1.0 : 0.0); }

// The caller chooses the answer for a missing object: 0 for flags and physics, -1 for indices and
// depth. As -1 can also be a real depth, or mean no parent, object_exists is what tells the cases
// apart.
template <typename F>
void ObjectGet(RValue* result, RValue* args, F field, double missing) {
  const CObject* o = ObjectArg(args);
  RValue_SetReal(result, o ? double(field(o)) : missing);
}

// The flag is a template parameter, so each property becomes a function of its own with the plain
// built-in signature that a table row can hold.
template <int32_t kFlag>
TESSARO_BUILTIN(F_ObjectGetFlag) {
  ObjectGet(result, args, [](const CObject* o) { return (o->m_flags & kFlag) ? 1 : 0; }, 0.0);
}
template <int32_t kFlag>
TESSARO_BUILTIN(F_ObjectSetFlag) {
  // Changes the one bit and leaves the others: flags 6 with bit 2 cleared become 4. The change is
  // made on the type's record, and no instance is visited here. A missing object is ignored.
  if (CObject* o = ObjectArg(args)) {
    if (Arg_GetBool(args, 1)) o->m_flags |= kFlag;
    else o->m_flags &= ~kFlag;
  }
}

TESSARO_BUILTIN(F_ObjectGetSprite) {
  ObjectGet(result, args, [](const CObject* o) { return o->m_spriteIndex; }, -1.0);
}
TESSARO_BUILTIN(F_ObjectGetDepth) { ObjectGet(result, args, [](const CObject* o) { return o->m_depth; }, -1.0); }
TESSARO_BUILTIN(F_ObjectGetMask) { ObjectGet(result, args, [](const CObject* o) { return o->m_maskIndex; }, -1.0); }
TESSARO_BUILTIN(F_ObjectGetParent) {
  ObjectGet(result, args, [](const CObject* o) { return o->m_parentIndex; }, -1.0);
}
TESSARO_BUILTIN(F_ObjectGetPhysics) {
  ObjectGet(result, args, [](const CObject* o) { return o->m_usesPhysics ? 1 : 0; }, 0.0);
}

TESSARO_BUILTIN(F_ObjectSetDepth) {
  if (CObject* o = ObjectArg(args)) o->m_depth = Arg_GetInt32(args, 1);
}
TESSARO_BUILTIN(F_ObjectSetSprite) {
  if (CObject* o = ObjectArg(args)) o->m_spriteIndex = Arg_GetInt32(args, 1);
}
TESSARO_BUILTIN(F_ObjectSetMask) {
  if (CObject* o = ObjectArg(args)) o->m_maskIndex = Arg_GetInt32(args, 1);
}

TESSARO_BUILTIN(F_ObjectIsAncestor) {
  RValue_SetReal(result, 0.0);
  const CObject* o = ObjectArg(args);
  if (!o) return;
  const int32_t ancestor = Arg_GetInt32(args, 1);
  // The walk is bounded by the number of objects, so a broken chain ends it.
  for (int32_t guard = 0; o && guard <= ObjectRegistry_Count(); ++guard) {
    // The test starts at the parent, so an object does not count as its own ancestor. With 7 under
    // 4 and 4 under 2, asking for 7 and 2 compares 4 first, steps up to object 4, then matches 2
    // and answers 1.
    if (o->m_parentIndex < 0) return;
    if (o->m_parentIndex == ancestor) {
      RValue_SetReal(result, 1.0);
      return;
    }
    // A parent that no longer exists gives null, which ends the loop with the answer 0.
    o = Object_Get(o->m_parentIndex);
  }
}

// The instances of the object and its descendants leave (or join) the
// all-instances lists of the object's ancestors.
void MoveInstancesAlongAncestors(CObject* o, bool join) {
  // Bounds the walk up the ancestors in case the chain loops without passing through o. The test a
  // != o covers a loop back to o itself, where the inner loop would change the very list it is
  // walking.
  int guard = 0;
  for (CObject* a = o->m_pParent; a && a != o && guard <= ObjectRegistry_Count(); a = a->m_pParent, ++guard)
    for (ObjectInstanceNode* n = o->m_instancesAll.head; n; n = n->next) {
      // One change is made per ancestor and instance: 3 ancestors and 10 instances make 30. The
      // object's own list is read but stays as it is.
      if (join) a->m_instancesAll.Append(n->instance);
      else a->m_instancesAll.Remove(n->instance);
    }
}

// Records the new parent: its index, its record (indices 0..999999 only), the
// children map of the old and the new parent, and the instance lists of the
// old and the new ancestors (instances leave their lists through the
// parent chain, so those lists must follow it).
void SetParent(CObject* o, int32_t parent) {
  // This must run while m_pParent still leads to the old ancestors. The matching join below runs
  // once the pointer leads to the new ones; swapping the two would strand instances in the old
  // lists. Callers must already have ruled out cycles.
  MoveInstancesAlongAncestors(o, false);
  if (o->m_pParent) o->m_pParent->m_children->Remove(o->m_index);
  o->m_parentIndex = parent;
  // An index of 1000000 or more is stored in m_parentIndex but gets no record, so no children map
  // and no ancestor list takes the object in.
  o->m_pParent = (parent >= 0 && parent < 1000000) ? Object_Get(parent) : nullptr;
  if (o->m_pParent) o->m_pParent->m_children->Insert(o->m_index, o);
  MoveInstancesAlongAncestors(o, true);
  // Comes last, so that the lists are built from the finished relation.
  Object_RebuildEventLists();
}

TESSARO_BUILTIN(F_ObjectSetParent) {
  const int32_t index = Arg_GetInt32(args, 0), parent = Arg_GetInt32(args, 1);
  CObject* o = Object_Get(index);
  // Naming the object as its own parent is ignored without an error, and this happens before its
  // inherited events are touched.
  if (index == parent || !o) return;
  // Inherited events are dropped before the parent changes and taken again at the end on each
  // path. After a refused parent, the object thus inherits from its old one again.
  o->ClearInheritedEvents();
  if (parent < 0) {
    // Negative indices of whatever size mean no parent and are stored as -1.
    SetParent(o, -1);
  } else if (CObject* p = Object_Get(parent); !p) {
    Error_Report("Setting a non-existing parent.");
  } else if (p->HasAncestor(index)) {
    // If 4 already has 2 as an ancestor, making 4 the parent of 2 is refused, since walks up the
    // chain would then go round in a circle.
    Error_Report("Creating a cycle in the parent relation.");
  } else {
    SetParent(o, parent);
  }
  o->InheritEvents();
}

TESSARO_BUILTIN(F_ObjectAdd) { RValue_SetReal(result, ObjectRegistry_AddInternalObject()); }

TESSARO_BUILTIN(F_ObjectDelete) {
  RValue_SetReal(result, 0.0);
  const int32_t index = Arg_GetInt32(args, 0);
  if (!Object_Exists(index)) {
    Error_Report("Trying to delete non-existing object.");
    return;
  }
  RValue_SetReal(result, Object_Delete(index) ? 1.0 : 0.0);
}

// The event stays in the object's map (its code belongs to the code table);
// the event lists are built again.
TESSARO_BUILTIN(F_ObjectEventClear) {
  const CObject* o = ObjectArg(args);
  // The lists are rebuilt only when the object has the event itself; an event it merely inherits
  // does not count.
  if (o && o->GetOwnEvent(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2))) Object_RebuildEventLists();
}

TESSARO_BUILTIN(F_ObjectEventAdd) { g_ReleaseConsole->Output("object_event_add :: deprecated function\n"); }

const ResourceRow kObjectRows[] = {
    {"object_name", F_ObjectGetName, 1},
    {"object_get_name", F_ObjectGetName, 1},
    {"object_exists", F_ObjectExists, 1},
    {"object_get_sprite", F_ObjectGetSprite, 1},
    {"object_get_solid", F_ObjectGetFlag<OBJECT_FLAG_SOLID>, 1},
    {"object_get_visible", F_ObjectGetFlag<OBJECT_FLAG_VISIBLE>, 1},
    {"object_get_depth", F_ObjectGetDepth, 1, ResourceRowMode::Legacy},
    {"object_set_depth", F_ObjectSetDepth, 2, ResourceRowMode::Legacy},
    {"object_get_persistent", F_ObjectGetFlag<OBJECT_FLAG_PERSISTENT>, 1},
    {"object_get_mask", F_ObjectGetMask, 1},
    {"object_get_parent", F_ObjectGetParent, 1},
    {"object_get_physics", F_ObjectGetPhysics, 1},
    {"object_is_ancestor", F_ObjectIsAncestor, 2},
    {"object_set_sprite", F_ObjectSetSprite, 2},
    {"object_set_solid", F_ObjectSetFlag<OBJECT_FLAG_SOLID>, 2},
    {"object_set_visible", F_ObjectSetFlag<OBJECT_FLAG_VISIBLE>, 2},
    {"object_set_persistent", F_ObjectSetFlag<OBJECT_FLAG_PERSISTENT>, 2},
    {"object_set_mask", F_ObjectSetMask, 2},
    {"object_set_parent", F_ObjectSetParent, 2},
    {"object_set_collisions", F_ObjectSetFlag<OBJECT_FLAG_COLLISIONS_ENABLED>, 2},
    {"object_add", F_ObjectAdd, 0},
    {"object_delete", F_ObjectDelete, 1},
    {"object_event_clear", F_ObjectEventClear, 3},
    {"object_event_add", F_ObjectEventAdd, 4},
};

// ---------------------------------------------------------------------------
// Scripts.

TESSARO_BUILTIN(F_ScriptExists) { RValue_SetReal(result, Script_Exists(Arg_GetInt32(args, 0)) ? 1.0 : 0.0); }

TESSARO_BUILTIN(F_ScriptGetName) {
  // A callable value is answered from its own name. If it has none, the result is left as it was
  // handed in.
  if (JS_IsCallable(&args[0])) {
    const auto* function = static_cast<const CScriptRef*>(args[0].pObj);
    if (function && function->m_name) RValue_SetString(result, function->m_name);
    return;
  }
  const int32_t id = Arg_GetInt32(args, 0);
  // Ids from FUNCTION_ID_SCRIPT up are scripts and lower ones are rows of built-ins. The test for
  // id >= 0 keeps a negative id away from the row lookup, so -1 gives "<unknown>".
  if (id >= FUNCTION_ID_SCRIPT) {
    RValue_SetString(result, Script_GetName(id));
  } else if (const BuiltinFunction* row = id >= 0 ? Function_GetRow(id) : nullptr) {
    RValue_SetString(result, row->name);
  } else {
    RValue_SetString(result, "<unknown>");
  }
}

TESSARO_BUILTIN(F_ScriptGetText) {
  const int32_t id = Arg_GetInt32(args, 0);
  // Both forms of id are accepted: with the base at 100000, 3 and 100003 read the same script,
  // because Script_Get is given the plain index.
  const CScript* script = Script_Exists(id) ? Script_Get(id >= FUNCTION_ID_SCRIPT ? id - FUNCTION_ID_SCRIPT : id)
                                             : nullptr;
  RValue_SetString(result, script ? script->GetText() : nullptr);
}

// script_execute (id, arguments...): a built-in by its row or a script by
// 100000 + its index. A built-in of a fixed argument count must be given
// exactly that many, so it never reads past the arguments it was handed.
TESSARO_BUILTIN(F_ScriptExecute) {
  if (argc < 1) {
    Error_Report("script_execute() - wrong number of arguments");
    return;
  }
  const int32_t id = Arg_GetInt32(args, 0);
  const int32_t count = argc - 1;
  // The count check ensures that the row exists. An id between the last built-in and the script
  // base goes on to the script test below with a negative index.
  if (id >= 0 && id < FUNCTION_ID_SCRIPT && id < Function_GetCount()) {
    BuiltinFunction* row = Function_GetRow(id);
    // A negative argCount marks a built-in with a variable number of arguments, like
    // script_execute's own row, and skips the check.
    if (row->argCount >= 0 && row->argCount != count) {
      Error_Report("script_execute: %s takes %d arguments, %d given", row->name, row->argCount, count);
      return;
    }
    // The scope object lives until the return, so it covers the whole call of the routine. Some
    // built-ins, such as background_create_colour, ask for the running name in their messages.
    RunningBuiltinScope running(row);
    row->routine(result, self, other, count, args + 1);
    return;
  }
  if (!Script_Exists(id - FUNCTION_ID_SCRIPT)) {
    Error_Report("Trying to execute non-existing script.");
    return;
  }
  // The script gets copies: running it may release the values it was given.
  std::vector<RValue> values(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) RValue_Copy(&values[size_t(i)], &args[i + 1]);
  ScriptArgs scriptArgs{count, values.data()};
  RValue temp;
  // Set before the call, so that the final clear and the copy into the result read a defined value
  // even if the script returns nothing.
  RValue_SetUndefined(&temp);
  // Clears the copies and the return value on each way out, an exception included. It is declared
  // after both of them and is therefore destroyed first, while they still exist.
  struct Release {
    std::vector<RValue>& values;
    RValue& temp;
    ~Release() {
      for (RValue& v : values) RValue_Clear(&v);
      RValue_Clear(&temp);
    }
  } release{values, temp};
  Script_Perform(id - FUNCTION_ID_SCRIPT, self, other, count, &temp, &scriptArgs);
  // The result is written only once the script has finished. Its old content is released first,
  // and it gets a copy of its own because temp is cleared when the function ends.
  RValue_Free(result);
  RValue_Copy(result, &temp);
}

const ResourceRow kScriptRows[] = {
    {"script_exists", F_ScriptExists, 1},
    {"script_get_name", F_ScriptGetName, 1},
    {"script_get_text", F_ScriptGetText, 1},
    {"script_execute", F_ScriptExecute, -1},
};

// ---------------------------------------------------------------------------
// Sounds: the audio system's sounds when it is in use, else the legacy table.
// Kind and preload always read the legacy table; the changes do nothing while
// the audio system is in use.

TESSARO_BUILTIN(F_SoundGetName) {
  const int32_t id = Arg_GetInt32(args, 0);
  RValue_SetString(result, Audio_NewSystemOn() ? Audio_GetName(id) : Sound_GetName(id));
}

TESSARO_BUILTIN(F_SoundExists) {
  const int32_t id = Arg_GetInt32(args, 0);
  RValue_SetReal(result, (Audio_NewSystemOn() ? Audio_Exists(id) : Sound_Exists(id)) ? 1.0 : 0.0);
}

TESSARO_BUILTIN(F_SoundGetKind) {
  const CSound* sound = Sound_Data(Arg_GetInt32(args, 0));
  // A missing sound answers -1 here, whereas sound_get_preload answers 0 both for a missing sound
  // and for one that is not preloaded.
  RValue_SetReal(result, sound ? sound->kind : -1.0);
}

TESSARO_BUILTIN(F_SoundGetPreload) {
  const CSound* sound = Sound_Data(Arg_GetInt32(args, 0));
  RValue_SetReal(result, sound && sound->preload ? 1.0 : 0.0);
}

TESSARO_BUILTIN(F_SoundDiscard) {
  if (Audio_NewSystemOn()) return;
  // The record stays in the table, so sound_restore can find it by the same index and load it
  // again.
  if (CSound* sound = Sound_Data(Arg_GetInt32(args, 0))) sound->ReleaseHardware();
}

TESSARO_BUILTIN(F_SoundRestore) {
  if (Audio_NewSystemOn()) return;
  if (CSound* sound = Sound_Data(Arg_GetInt32(args, 0))) sound->LoadHardware();
}

TESSARO_BUILTIN(F_SoundAdd) {
  // Returns before the result is written, so the result keeps what the caller put there; replace
  // and delete do the same.
  if (Audio_NewSystemOn()) return;
  const char* file = Arg_GetString(args, 0);
  const int32_t kind = Arg_GetInt32(args, 1);
  const bool preload = Arg_GetBool(args, 2);
  RValue_SetReal(result, Sound_Add(file, kind, preload));
}

TESSARO_BUILTIN(F_SoundReplace) {
  if (Audio_NewSystemOn()) return;
  const int32_t index = Arg_GetInt32(args, 0);
  const char* file = Arg_GetString(args, 1);
  const int32_t kind = Arg_GetInt32(args, 2);
  const bool preload = Arg_GetBool(args, 3);
  // Sound_Replace runs only for an existing index. A missing one answers 0 without an error,
  // unlike sound_delete.
  RValue_SetReal(result, Sound_Exists(index) && Sound_Replace(index, file, kind, preload) ? 1.0 : 0.0);
}

TESSARO_BUILTIN(F_SoundDelete) {
  if (Audio_NewSystemOn()) return;
  const int32_t index = Arg_GetInt32(args, 0);
  if (!Sound_Exists(index)) {
    Error_Report("Trying to delete non-existing sound.");
    RValue_SetReal(result, 0.0);
    return;
  }
  RValue_SetReal(result, Sound_Delete(index) ? 1.0 : 0.0);
}

// audio_delete shares the routine of sound_delete and so depends on the same audio system test.
const ResourceRow kSoundRows[] = {
    {"sound_name", F_SoundGetName, 1},
    {"sound_get_name", F_SoundGetName, 1},
    {"sound_exists", F_SoundExists, 1},
    {"sound_get_kind", F_SoundGetKind, 1},
    {"sound_get_preload", F_SoundGetPreload, 1},
    {"sound_discard", F_SoundDiscard, 1},
    {"sound_restore", F_SoundRestore, 1},
    {"sound_add", F_SoundAdd, 3},
    {"sound_replace", F_SoundReplace, 4},
    {"sound_delete", F_SoundDelete, 1},
    {"audio_delete", F_SoundDelete, 1},
};

}  // namespace

// The three tables are registered separately; a set whose function is not called adds no names for
// scripts.
void Resource_RegisterObjectRows() { Resource_AddRows(kObjectRows); }
void Resource_RegisterScriptRows() { Resource_AddRows(kScriptRows); }
void Resource_RegisterSoundRows() { Resource_AddRows(kSoundRows); }
