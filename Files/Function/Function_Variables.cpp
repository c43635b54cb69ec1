// The variable_* built-ins: members of structs, instances and the global
// object by name; built-in variables through the built-in variable table.
#include <cstring>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VariableNames.h"
#include "Files/Function/Function_MiscMembers.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/InstanceIterator.h"
#include "Files/Variable/Variable.h"

namespace misc_family {
namespace {

constexpr int32_t kGlobalTarget = -5;

constexpr int32_t kSelfTarget = -1;

// The object a target names: an object value itself (a struct or an
// instance); -1 self; -5 the global object; any other number an instance id.
// Null when it names nothing.
QBObjectBase* Target(CInstance* self, const RValue* target) {
  if (target->Kind() == VALUE_OBJECT) return target->pObj;
  if (target->Kind() == VALUE_UNDEFINED) return nullptr;
  const int32_t n = Arg_GetInt32(target, 0);
  if (n == kGlobalTarget) return g_GlobalObject;
  if (n == kSelfTarget) return self;
  return Instance_Find(n);
}

// The id of a name that the built-in variable table serves on the object:
// every built-in on the global object; on an instance or a struct the
// instance built-ins and argument_relative. -1 for a member name.
int32_t TableId(const QBObjectBase* o, const char* name) {
  const int32_t id = Variable_BuiltIn_Find(name);
  if (id < 0) return -1;
  if (o == g_GlobalObject || id < g_BuiltinVariableFirstGlobal || std::strcmp(name, "argument_relative") == 0)
    return id;
  return -1;
}

void TableGet(RValue* result, QBObjectBase* o, int32_t id) {
  Variable_GetValueOfObject(o, id, VARIABLE_NO_INDEX, result, false, false);
}

void TableSet(QBObjectBase* o, int32_t id, const RValue* value) {
  RValue copy;
  RValue_Copy(&copy, value);
  Variable_SetValueOfObject(o, id, VARIABLE_NO_INDEX, &copy);
  RValue_Free(&copy);
}

// The member slot of an object or of its prototype, or null.
RValue* Member(QBObjectBase* o, const char* name) {
  const int id = Code_Variable_FindForObject(o, name);
  if (id < 0) return nullptr;
  RValue* v = o->FindSlotInMap(id);
  if ((!v || v->Kind() == VALUE_UNSET) && o->m_prototype) v = o->m_prototype->FindSlotInMap(id);
  return v && v->Kind() != VALUE_UNSET ? v : nullptr;
}

// A member's value as a script reads it: an engine property through its getter.
void Read(RValue* result, QBObjectBase* o, const char* name) {
  RValue* v = Member(o, name);
  if (!v) return;
  GCRootScope root(o);
  RValue_GetIndexed(result, v, ARRAY_NO_INDEX, false, false);
}

// A member written as a script writes it: an engine property through its setter.
void Write(QBObjectBase* o, const char* name, const RValue* value) {
  const int id = Code_Variable_FindAlloc(name);
  if (id < 0) return;
  RValue* slot = o->FindOrAllocSlot(id);
  if (!slot) return;
  GCRootScope root(o);
  RValue_SetIndexed(slot, value, ARRAY_NO_INDEX);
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

bool Has(QBObjectBase* o, const char* name) { return TableId(o, name) >= 0 || Member(o, name) != nullptr; }

void Get(RValue* result, QBObjectBase* o, const char* name) {
  const int32_t id = TableId(o, name);
  if (id >= 0) TableGet(result, o, id);
  else Read(result, o, name);
  if (result->Kind() == VALUE_UNSET) RValue_SetUndefined(result);
}

void Set(QBObjectBase* o, const char* name, const RValue* value) {
  const int32_t id = TableId(o, name);
  if (id >= 0) TableSet(o, id, value);
  else Write(o, name, value);
}

}  // namespace

TESSARO_BUILTIN(F_variable_global_exists) {
  RValue_SetBool(result, g_GlobalObject && Has(g_GlobalObject, Arg_GetString(args, 0)));
}

TESSARO_BUILTIN(F_variable_global_get) {
  if (g_GlobalObject) Get(result, g_GlobalObject, Arg_GetString(args, 0));
  if (result->Kind() == VALUE_UNSET) RValue_SetUndefined(result);
}

TESSARO_BUILTIN(F_variable_global_set) {
  if (g_GlobalObject) Set(g_GlobalObject, Arg_GetString(args, 0), &args[1]);
}

// A number names every instance of its target here (InstanceIterator): true
// as soon as one live instance has the variable.
TESSARO_BUILTIN(F_variable_instance_exists) {
  RValue_SetBool(result, false);
  const char* name = Arg_GetString(args, 1);
  const RValue& target = args[0];
  if (target.Kind() == VALUE_OBJECT || target.Kind() == VALUE_UNDEFINED) {
    QBObjectBase* o = Target(self, &target);
    return RValue_SetBool(result, o && Has(o, name));
  }
  const int32_t n = Arg_GetInt32(args, 0);
  if (n == kGlobalTarget) return RValue_SetBool(result, g_GlobalObject && Has(g_GlobalObject, name));
  for (InstanceIterator it(self, other, n, false); CInstance* inst = it.Get(); it.Advance())
    if (inst->IsLive() && Has(inst, name)) return RValue_SetBool(result, true);
}

TESSARO_BUILTIN(F_variable_instance_get) {
  if (QBObjectBase* o = Target(self, &args[0])) Get(result, o, Arg_GetString(args, 1));
  if (result->Kind() == VALUE_UNSET) RValue_SetUndefined(result);
}

TESSARO_BUILTIN(F_variable_instance_set) {
  if (QBObjectBase* o = Target(self, &args[0])) Set(o, Arg_GetString(args, 1), &args[2]);
}

TESSARO_BUILTIN(F_variable_instance_get_names) { Names(result, Target(self, &args[0])); }

TESSARO_BUILTIN(F_variable_instance_names_count) {
  QBObjectBase* o = Target(self, &args[0]);
  RValue_SetReal(result, !o ? -1.0 : o->m_yyvarsMap ? o->m_yyvarsMap->Count() : 0);
}

}  // namespace misc_family
