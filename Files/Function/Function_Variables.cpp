// The variable_* built-ins: members of structs and of the global object by
// name. Instances and built-in variables are reached through their layers'
// hooks (Function_Hooks.h).
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VariableNames.h"
#include "Files/Function/Function_Hooks.h"
#include "Files/Function/Function_MiscMembers.h"

namespace misc_family {
namespace {

constexpr int32_t kGlobalTarget = -5;

auto& Hooks() { return g_LanguageBuiltinHooks.variables; }

// A built-in variable's name (handled by the built-in variable table).
bool IsBuiltinName(const char* name) { return g_pfnBuiltinVariableFind && g_pfnBuiltinVariableFind(name) >= 0; }

// The object a target names when it is a struct or the global object; null
// for instances and numbers that name instances (the instance layer's part).
QBObjectBase* ObjectTarget(const RValue* target) {
  if (target->Kind() == VALUE_OBJECT) {
    QBObjectBase* o = target->pObj;
    return o && o->m_kind != OBJECT_KIND_INSTANCE ? o : nullptr;
  }
  if (target->Kind() == VALUE_UNDEFINED) return nullptr;
  return Arg_GetInt32(target, 0) == kGlobalTarget ? g_GlobalObject : nullptr;
}

// The member slot of an object or of its prototype, or null.
RValue* Member(QBObjectBase* o, const char* name) {
  const int id = Code_Variable_FindForObject(o, name);
  if (id < 0) return nullptr;
  RValue* v = o->FindSlotInMap(id);
  if ((!v || v->Kind() == VALUE_UNSET) && o->m_prototype) v = o->m_prototype->FindSlotInMap(id);
  return v && v->Kind() != VALUE_UNSET ? v : nullptr;
}

void Read(RValue* result, QBObjectBase* o, const char* name) {
  if (RValue* v = Member(o, name)) RValue_Copy(result, v);
}

void Write(QBObjectBase* o, const char* name, const RValue* value) {
  const int id = Code_Variable_FindAlloc(name);
  if (id < 0) return;
  RValue* slot = o->FindOrAllocSlot(id);
  if (!slot) return;
  GCRootScope root(o);
  RValue_Assign(slot, value);
}

void Names(RValue* result, QBObjectBase* o) {
  RefDynamicArrayOfRValue* names = Array_Create();
  result->v64 = 0;
  result->pArray = names;
  result->flags = 0;
  result->kind = VALUE_ARRAY;
  const QBSlotMap* map = o ? o->m_yyvarsMap : nullptr;
  if (!map || map->Count() == 0) return;
  Array_Resize(names, map->Count());
  int32_t n = 0;
  for (int i = 0; i < map->Capacity() && n < names->m_length; ++i) {
    const auto& e = map->At(i);
    if (!e.InUse()) continue;
    const char* name = Code_Variable_Name(nullptr, VARIABLE_KIND_SELF, e.key);
    RValue_SetUndefined(&names->m_items[n]);
    RValue_SetString(&names->m_items[n], name ? name : "");
    ++n;
  }
}

}  // namespace

TESSARO_BUILTIN(F_variable_global_exists) {
  RValue_SetBool(result, false);
  const char* name = Arg_GetString(args, 0);
  if (IsBuiltinName(name)) {
    if (Hooks().globalExists) Hooks().globalExists(result, name);
    return;
  }
  if (g_GlobalObject) RValue_SetBool(result, Member(g_GlobalObject, name) != nullptr);
}

TESSARO_BUILTIN(F_variable_global_get) {
  const char* name = Arg_GetString(args, 0);
  if (IsBuiltinName(name)) {
    if (Hooks().globalGet) Hooks().globalGet(result, name);
  } else if (g_GlobalObject) {
    Read(result, g_GlobalObject, name);
  }
  if (result->Kind() == VALUE_UNSET) RValue_SetUndefined(result);
}

TESSARO_BUILTIN(F_variable_global_set) {
  const char* name = Arg_GetString(args, 0);
  if (IsBuiltinName(name)) {
    if (Hooks().globalSet) Hooks().globalSet(name, &args[1]);
  } else if (g_GlobalObject) {
    Write(g_GlobalObject, name, &args[1]);
  }
}

TESSARO_BUILTIN(F_variable_instance_exists) {
  RValue_SetBool(result, false);
  const char* name = Arg_GetString(args, 1);
  QBObjectBase* o = ObjectTarget(&args[0]);
  if (o && !(o == g_GlobalObject && IsBuiltinName(name))) return RValue_SetBool(result, Member(o, name) != nullptr);
  if (o) {
    if (Hooks().globalExists) Hooks().globalExists(result, name);
  } else if (Hooks().instanceExists) {
    Hooks().instanceExists(result, self, &args[0], name);
  }
}

TESSARO_BUILTIN(F_variable_instance_get) {
  const char* name = Arg_GetString(args, 1);
  QBObjectBase* o = ObjectTarget(&args[0]);
  if (o && !(o == g_GlobalObject && IsBuiltinName(name))) {
    Read(result, o, name);
  } else if (o) {
    if (Hooks().globalGet) Hooks().globalGet(result, name);
  } else if (Hooks().instanceGet) {
    Hooks().instanceGet(result, self, &args[0], name);
  }
  if (result->Kind() == VALUE_UNSET) RValue_SetUndefined(result);
}

TESSARO_BUILTIN(F_variable_instance_set) {
  const char* name = Arg_GetString(args, 1);
  QBObjectBase* o = ObjectTarget(&args[0]);
  if (o && !(o == g_GlobalObject && IsBuiltinName(name))) return Write(o, name, &args[2]);
  if (o) {
    if (Hooks().globalSet) Hooks().globalSet(name, &args[2]);
  } else if (Hooks().instanceSet) {
    Hooks().instanceSet(self, &args[0], name, &args[2]);
  }
}

TESSARO_BUILTIN(F_variable_instance_get_names) {
  if (QBObjectBase* o = ObjectTarget(&args[0])) return Names(result, o);
  if (Hooks().instanceGetNames) Hooks().instanceGetNames(result, self, &args[0]);
  if (result->Kind() != VALUE_ARRAY) {
    RValue_Free(result);
    Names(result, nullptr);
  }
}

TESSARO_BUILTIN(F_variable_instance_names_count) {
  RValue_SetReal(result, -1.0);
  if (QBObjectBase* o = ObjectTarget(&args[0])) {
    return RValue_SetReal(result, o->m_yyvarsMap ? o->m_yyvarsMap->Count() : 0);
  }
  if (Hooks().instanceNamesCount) Hooks().instanceNamesCount(result, self, &args[0]);
}

}  // namespace misc_family
